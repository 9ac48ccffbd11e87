/*
 * Accepts exactly 15 UTF-16 units, each an ASCII digit or letter; any other character, non-ASCII
 * letters included, fails.
 */
#include "imei.h"

namespace vorlink {

bool isImei(const QString &text)
{
    if (text.size() != 15)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace vorlink
