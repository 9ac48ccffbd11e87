#pragma once
// Case changes of names the web API and the screens build from one another. Any thread.

#include <QString>

namespace vorlink {

// The text with its first character in lower case.
inline QString firstLower(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toLower() + text.mid(1);
}

} // namespace vorlink
