#pragma once
// Whether the talk screens may open the microphone, as the capture plug-in says. Thread: UI
// thread only.

#include <QCoro/QCoroTask>

namespace vorlink::microphone {

// True when the capture plug-in says the microphone may be used; otherwise asks it to request the
// permission and returns what that gives. Over the "wavesource" channel: "hasPermission" -> bool,
// then "requestPermission" -> bool. An error, "not implemented" or a reply that is not a boolean
// counts as no permission.
QCoro::Task<bool> checkMicphonePermission();

} // namespace vorlink::microphone
