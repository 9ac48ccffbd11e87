// Preloaded into the programs that bench_startup starts (LD_PRELOAD), so that the console is
// measured as it ships, with no hook of its own. It writes one line to the file named by
// $VORLINK_STARTUP_PROBE, then stays silent:
//   "<app ns> <frame ns> <VmRSS kB>"
// where <app ns> is CLOCK_MONOTONIC when the application object was being made, <frame ns> when
// the first top-level window had been exposed and drawn (the expose handler paints and flushes
// before the event loop turns again), and VmRSS is read at that moment.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QWindow>

#include <ctime>

namespace {

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 vmRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

class FirstFrame : public QObject {
public:
    explicit FirstFrame(qint64 appNs) : QObject(QCoreApplication::instance()), m_appNs(appNs) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Expose)
            return false;
        auto *window = qobject_cast<QWindow *>(watched);
        if (!window || !window->isTopLevel())
            return false;
        m_seen = true;
        // Runs once this expose has been handled, i.e. the window's first frame is drawn.
        QMetaObject::invokeMethod(this, &FirstFrame::report, Qt::QueuedConnection);
        return false;
    }

private:
    void report()
    {
        const qint64 frameNs = monotonicNs();
        const qint64 rss = vmRssKb();
        QFile out(qEnvironmentVariable("VORLINK_STARTUP_PROBE"));
        if (out.open(QIODevice::WriteOnly | QIODevice::Append))
            out.write(QByteArray::number(m_appNs) + ' ' + QByteArray::number(frameNs) + ' ' + QByteArray::number(rss) + '\n');
    }

    qint64 m_appNs;
    bool m_seen = false;
};

void installProbe()
{
    if (qEnvironmentVariableIsEmpty("VORLINK_STARTUP_PROBE"))
        return;
    QCoreApplication::instance()->installEventFilter(new FirstFrame(monotonicNs()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
