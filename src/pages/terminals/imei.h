#pragma once
// The terminal numbers the add-device screens accept. Pure function; any thread.

#include <QString>

namespace vorlink {

// Exactly 15 ASCII letters or digits.
bool isImei(const QString &text);

} // namespace vorlink
