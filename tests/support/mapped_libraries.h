#pragma once
// Which shared libraries this process has mapped, for tests that check what is loaded when.
// Thread: any.

#include <QFile>
#include <QStringList>

#include <initializer_list>

namespace vorlink::test {

// The file names of the mapped libraries whose path contains one of `markers` (such as
// "/libQt6Charts"), each once, in the order first mapped.
inline QStringList mappedLibraries(std::initializer_list<const char *> markers)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    QStringList names;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        for (const char *marker : markers) {
            const qsizetype at = line.indexOf(marker);
            if (at < 0)
                continue;
            const QString name = QString::fromLocal8Bit(line.mid(at + 1));
            if (!names.contains(name))
                names.append(name);
        }
    }
    return names;
}

} // namespace vorlink::test
