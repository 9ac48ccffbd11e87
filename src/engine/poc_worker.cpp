#include "poc_worker.h"

#include "login_token.h"

#include <QLoggingCategory>
#include <QThread>

namespace vorlink {

Q_LOGGING_CATEGORY(lcWorker, "vorlink.engine.worker")

class PocWorker::Thread : public QThread {
public:
    Thread(PocEngineConfig config, PocWorker *worker)
        : m_config(std::move(config))
        , m_worker(worker)
    {
    }

protected:
    void run() override
    {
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
    if (m_thread->wait(QDeadlineTimer(kJoinLimitMs)))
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
    return !m_thread || m_thread->wait(QDeadlineTimer(timeoutMs));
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
