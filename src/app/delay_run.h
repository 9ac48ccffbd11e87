#pragma once
// The screens' deferred start: work a screen begins once it has been shown (first loads, the
// talk screen's opening). Thread: UI thread only.

#include <QObject>
#include <QTimer>

#include <utility>

namespace vorlink {

inline constexpr int kDelayRunMs = 300;

// Runs `action` once, 300 ms later, on the UI thread, unless `context` is gone by then.
template<typename F>
void delayRun(const QObject *context, F &&action)
{
    QTimer::singleShot(kDelayRunMs, context, std::forward<F>(action));
}

} // namespace vorlink
