#pragma once
// How the simulated service delivers task messages to terminals that come and go. A message
// reaches an online terminal shortly after its start; a terminal that is offline gets nothing
// until it comes online, and then receives what is still valid at the service's next resend
// round (every 10 minutes from the message's start, while the message is valid), as it does a
// message it had received but not confirmed. A terminal that goes offline receives and confirms
// nothing more until it is back.
// Thread: the thread that opened the store.

#include <QtGlobal>

namespace vorlink::sim {

class SimStore;

inline constexpr qint64 kResendSeconds = 600;

// Marks the terminal online or offline at `now` (Unix seconds) and plans or holds back its
// deliveries and confirmations. Nothing happens when it already is in that state. False when the
// store failed (nothing is changed then).
bool setDeviceOnline(SimStore &store, qint64 uid, bool online, qint64 now);

} // namespace vorlink::sim
