#pragma once
// Lenient readers for the web API's integers, which the server sends as JSON numbers or as
// decimal texts. Pure functions; any thread.

#include <QJsonValue>
#include <QVariant>

namespace vorlink {

struct Conv {
    // null/absent -> 0; an integer -> itself; a text -> its value when the whole text is a
    // decimal integer with an optional sign, else 0. A real number gives its whole part; a
    // boolean, array or object gives 0. Values outside the 32-bit range give 0.
    static int intVal(const QJsonValue &value);
    // The same for values that arrive as QVariant (route parameters, channel values).
    static int intVal(const QVariant &value);
    static int intVal(const QString &text);
};

} // namespace vorlink
