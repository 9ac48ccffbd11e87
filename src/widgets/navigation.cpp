/*
 * Holds the registered host in one file-level pointer, which a destroyed host clears only if it is
 * still registered.
 */
#include "navigation.h"

namespace vorlink {

namespace {
NavigationHost *g_current = nullptr;
}

NavigationHost::~NavigationHost()
{
    if (g_current == this)
        g_current = nullptr;
}

NavigationHost *NavigationHost::current()
{
    return g_current;
}

void NavigationHost::setCurrent(NavigationHost *host)
{
    g_current = host;
}

} // namespace vorlink
