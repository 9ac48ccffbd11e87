#pragma once
// Proving that nothing more happens: a marker posted behind what is already queued, and waited
// for. Once the marker has run, everything queued before it for the same thread has been handled,
// so a check made then sees all of it, without waiting for an arbitrary time.
// Thread: the test's thread; `context` may live on another thread.

#include <QMetaObject>
#include <QObject>
#include <QTest>

#include <atomic>
#include <memory>
#include <utility>

namespace vorlink::test {

// Posts a call to `context`'s thread and waits, processing events, until it has run. `rounds`
// markers in a row cover work that hands itself on through that many queued steps. False when
// a marker did not run in time (the thread is stuck).
inline bool settle(QObject *context, int rounds = 1, int timeoutMs = 5000)
{
    for (int i = 0; i < rounds; ++i) {
        // Shared: a marker that runs after a time-out must not write into a gone stack frame.
        auto ran = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(context, [ran] { ran->store(true); }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&ran] { return ran->load(); }, timeoutMs))
            return false;
    }
    return true;
}

// For what can only show over time (a producer that should have stopped would tick on): watches
// `happened` for `ms`, returning early when it holds. The caller's check follows.
template <typename Predicate>
void watchFor(int ms, Predicate happened)
{
    static_cast<void>(QTest::qWaitFor(std::move(happened), ms));
}

} // namespace vorlink::test
