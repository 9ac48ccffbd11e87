#pragma once
// Opening an address from a web API answer in the system's web browser. Only absolute http and
// https addresses with a host are handed on: an answer must not be able to start a local file,
// a program or another scheme's handler on this computer.
// Thread: UI thread.

#include <QString>

namespace vorlink {

// True when the address is an http(s) address with a host (the only ones openWebAddress opens).
bool isWebAddress(const QString &address);
// Opens the address in the default browser when isWebAddress; false when refused or the
// platform could not open it.
bool openWebAddress(const QString &address);

} // namespace vorlink
