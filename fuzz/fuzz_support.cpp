#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace vorlink::fuzz {

void propertyFailed(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

namespace {

void writeSeeds(const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        std::exit(1);
    }
    const QList<QByteArray> list = seeds();
    for (qsizetype i = 0; i < list.size(); ++i) {
        QFile file(folder + QStringLiteral("/seed-%1").arg(i, 2, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(list[i]) != list[i].size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
    }
    std::exit(0);
}

} // namespace

} // namespace vorlink::fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Time zones, QSettings and the script engine expect an application object; it lives as long
    // as the process. It gets arguments of its own: the fuzzer's flags are none of its business.
    static int argc = 1;
    static char name[] = "vorlink-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    // The targets that go through files write a few per input: in memory they run ten times as
    // fast as on a disk.
    if (qEnvironmentVariableIsEmpty("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    const QString seedFolder = qEnvironmentVariable("VORLINK_FUZZ_WRITE_SEEDS");
    if (!seedFolder.isEmpty())
        vorlink::fuzz::writeSeeds(seedFolder);
    return 0;
}
