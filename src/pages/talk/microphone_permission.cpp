/*
 * Asks the capture plug-in over the "wavesource" method channel whether the microphone may be
 * used, and requests permission only when that first reply is not a plain true.
 */
#include "microphone_permission.h"

#include "method_channel.h"

namespace vorlink::microphone {

QCoro::Task<bool> checkMicphonePermission()
{
    const MethodChannel channel(QStringLiteral("wavesource"));
    auto granted = [](const MethodResult &r) {
        return r.isSuccess() && r.value.typeId() == QMetaType::Bool && r.value.toBool();
    };
    const MethodResult has = co_await channel.invokeMethod(QStringLiteral("hasPermission"));
    if (granted(has))
        co_return true;
    const MethodResult requested = co_await channel.invokeMethod(QStringLiteral("requestPermission"));
    co_return granted(requested);
}

} // namespace vorlink::microphone
