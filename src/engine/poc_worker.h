#pragma once
// The engine worker: a thread with its own event loop on which the talk engine lives.
//
// The screen owns a PocWorker. start() launches the thread; the PocEngine is created inside it
// and owns its sockets, timer and codec there. The two sides share no memory: commands go in as
// THREAD_MSG copies through send(), events come back as THREAD_MSG copies through `message`,
// both by queued connections and in order. The worker's first message back is its port
// (`portOpened`); commands sent before it (even before start()) are held and delivered, in
// order, once it is open.
//
// Thread: a PocWorker is created, used and destroyed on the screen's (UI) thread. Destroying it
// ends the worker (quit and wait up to kJoinLimitMs, until the system thread has left the
// process; a thread that takes longer is left to end by itself), whether or not C_EXIT was sent.

#include "poc_engine.h"
#include "thread_msg.h"

#include <QList>
#include <QObject>

#include <memory>

class QThread;

namespace vorlink {

class PocWorker : public QObject {
    Q_OBJECT
public:
    static constexpr int kJoinLimitMs = 3000;

    explicit PocWorker(PocEngineConfig config, QObject *parent = nullptr);
    ~PocWorker() override;

    // Starts the worker thread (once).
    void start();
    bool isPortOpen() const { return m_portOpen; }
    bool isRunning() const;

    // Sends one command. After C_EXIT the worker takes no more commands and no event is
    // delivered any more.
    void send(const vorlink::THREAD_MSG &msg);

    // Waits (processing nothing) until the worker thread has ended; for shutdown paths.
    bool wait(int timeoutMs);

signals:
    void portOpened();
    void message(const vorlink::THREAD_MSG &msg);
    // The worker thread has ended (after C_EXIT).
    void finished();

    // Internal: the queue into the worker.
    void commandPosted(const vorlink::THREAD_MSG &msg, QPrivateSignal);

private:
    class Thread;
    void onPortOpened();
    void onEngineEvent(const vorlink::THREAD_MSG &msg);

    PocEngineConfig m_config;
    std::unique_ptr<Thread> m_thread;
    QList<THREAD_MSG> m_held;
    bool m_portOpen = false;
    bool m_exitSent = false;
};

} // namespace vorlink
