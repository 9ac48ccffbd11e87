#include "poc_worker.h"

#include "login_token.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <atomic>

#include <unistd.h>

namespace vorlink {

Q_LOGGING_CATEGORY(lcWorker, "vorlink.engine.worker")

class PocWorker::Thread : public QThread {
public:
    Thread(PocEngineConfig config, PocWorker *worker)
        : m_config(std::move(config))
        , m_worker(worker)
    {
    }

    // QThread::wait() returns once run() is over, before the system thread has run its exit
    // handlers, and Qt releases its record of the thread (QThreadData) in one of them. A process
    // that ends in that gap (vorlink-talk right after its quit) loses the record: a leak at exit.
    // So an ending also waits until the system thread has left the process.
    bool waitUntilGone(QDeadlineTimer deadline) const
    {
        const pid_t tid = m_tid.load();
        if (tid == 0)
            return true;
        const QString task = QStringLiteral("/proc/self/task/%1").arg(tid);
        while (QFileInfo::exists(task)) {
            if (deadline.hasExpired())
                return false;
            QThread::usleep(200);
        }
        return true;
    }

protected:
    void run() override
    {
        m_tid = ::gettid();
        {
            // The engine is born, lives and dies on this thread.
            PocEngine engine(m_config);
            serve(engine);
        }
        releaseThreadCryptoState();
    }

private:
    void serve(PocEngine &engine)
    {
        connect(m_worker, &PocWorker::commandPosted, &engine, &PocEngine::handle, Qt::QueuedConnection);
        connect(&engine, &PocEngine::event, m_worker, &PocWorker::onEngineEvent, Qt::QueuedConnection);
        connect(&engine, &PocEngine::exitRequested, &engine, [this] { quit(); });
        // The first message back: the port is open and commands now reach the engine.
        QMetaObject::invokeMethod(m_worker, &PocWorker::onPortOpened, Qt::QueuedConnection);
        exec();
    }

    PocEngineConfig m_config;
    PocWorker *m_worker;
    std::atomic<pid_t> m_tid{0}; // the system thread's id, once run() has begun
};

PocWorker::PocWorker(PocEngineConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    qRegisterMetaType<THREAD_MSG>();
}

PocWorker::~PocWorker()
{
    if (!m_thread)
        return;
    m_thread->quit();
    const QDeadlineTimer limit(kJoinLimitMs);
    if (m_thread->wait(limit) && m_thread->waitUntilGone(limit))
        return;
    // An engine stuck in a system call must not hold up the screen that leaves: the thread is
    // left to end by itself and is deleted once it has (its links to this object are gone).
    qCWarning(lcWorker) << "the engine worker did not end within" << kJoinLimitMs << "ms; leaving it to finish";
    QThread *thread = m_thread.release();
    thread->disconnect(this);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (thread->isFinished())
        thread->deleteLater();
}

void PocWorker::start()
{
    if (m_thread)
        return;
    m_thread = std::make_unique<Thread>(m_config, this);
    connect(m_thread.get(), &QThread::finished, this, &PocWorker::finished);
    m_thread->start();
}

bool PocWorker::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

bool PocWorker::wait(int timeoutMs)
{
    const QDeadlineTimer limit(timeoutMs);
    return !m_thread || (m_thread->wait(limit) && m_thread->waitUntilGone(limit));
}

void PocWorker::send(const THREAD_MSG &msg)
{
    if (m_exitSent)
        return;
    if (msg.cmd == THREAD_CMD::C_EXIT)
        m_exitSent = true;
    if (!m_portOpen) {
        m_held.append(msg);
        return;
    }
    emit commandPosted(msg, QPrivateSignal());
}

void PocWorker::onPortOpened()
{
    m_portOpen = true;
    emit portOpened();
    const QList<THREAD_MSG> held = std::exchange(m_held, {});
    for (const THREAD_MSG &msg : held)
        emit commandPosted(msg, QPrivateSignal());
}

void PocWorker::onEngineEvent(const THREAD_MSG &msg)
{
    if (!m_exitSent)
        emit message(msg);
}

} // namespace vorlink
