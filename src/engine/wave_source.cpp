/*
 * Routes capture through one process-wide platform instance held in a function-local static.
 * WaveSource's static calls go to whatever instance() returns; the method-channel implementation
 * is created there on first use, and setInstance() swaps it. That implementation installs its
 * chunk handler only after the plug-in confirms "startRecord". It removes the handler before
 * asking the plug-in to stop, so no chunk arrives once a stop is under way.
 */
#include "wave_source.h"

namespace vorlink {

namespace {

std::unique_ptr<WaveSourcePlatform> &sourceInstance()
{
    static std::unique_ptr<WaveSourcePlatform> instance;
    return instance;
}

} // namespace

WaveSourcePlatform::~WaveSourcePlatform() = default;

MethodChannelWaveSource::MethodChannelWaveSource(BinaryMessenger *messenger)
    : m_method(QStringLiteral("wavesource"), messenger)
    , m_data(QStringLiteral("vorlink/app2client"), messenger)
{
}

QCoro::Task<MethodResult> MethodChannelWaveSource::startRecord(DataHandler onData)
{
    // Channel handles are copied: this object may be replaced while the call is pending.
    const MethodChannel method = m_method;
    const MessageChannel data = m_data;
    MethodResult result = co_await method.invokeMethod(QStringLiteral("startRecord"), QVariant(), kDeviceTimeout);
    if (!result.isSuccess())
        co_return result;
    // Installed only after a successful start, so a failed start leaves any earlier handler
    // untouched; messages that are not byte arrays are ignored.
    data.setMessageHandler([onData = std::move(onData)](const QVariant &message) {
        if (message.typeId() == QMetaType::QByteArray && onData)
            onData(message.toByteArray());
    });
    co_return result;
}

QCoro::Task<MethodResult> MethodChannelWaveSource::stopRecord()
{
    const MethodChannel method = m_method;
    // No chunk may reach the handler once stopping has begun.
    m_data.removeMessageHandler();
    co_return co_await method.invokeMethod(QStringLiteral("stopRecord"), QVariant(), kDeviceTimeout);
}

QCoro::Task<MethodResult> WaveSource::startRecord(WaveSourcePlatform::DataHandler onData)
{
    return instance().startRecord(std::move(onData));
}

QCoro::Task<MethodResult> WaveSource::stopRecord()
{
    return instance().stopRecord();
}

WaveSourcePlatform &WaveSource::instance()
{
    auto &instance = sourceInstance();
    // Lazy creation on the default messenger, used only when nothing was set beforehand.
    if (!instance)
        instance = std::make_unique<MethodChannelWaveSource>();
    return *instance;
}

void WaveSource::setInstance(std::unique_ptr<WaveSourcePlatform> platform)
{
    sourceInstance() = std::move(platform);
}

} // namespace vorlink
