#include "wave_sink.h"

#include "wave_source.h"

namespace vorlink {

namespace {

std::unique_ptr<WaveSinkPlatform> &sinkInstance()
{
    static std::unique_ptr<WaveSinkPlatform> instance;
    return instance;
}

} // namespace

WaveSinkPlatform::~WaveSinkPlatform() = default;

QCoro::Task<MethodResult> WaveSinkPlatform::played()
{
    co_return MethodResult::notImplemented();
}

MethodChannelWaveSink::MethodChannelWaveSink(BinaryMessenger *messenger)
    : m_method(QStringLiteral("wavesink"), messenger)
{
}

// MethodChannel::invokeMethod copies what it needs before its first suspension, so these calls
// stay valid if this object is replaced while they are pending.
QCoro::Task<MethodResult> MethodChannelWaveSink::start()
{
    // A copy: this object may be replaced while the calls are pending.
    const MethodChannel method = m_method;
    const MethodResult started = co_await method.invokeMethod(QStringLiteral("start"), QVariant(), kDeviceTimeout);
    if (!started.isSuccess())
        co_return started;
    // "start" answers 0 whatever became of the output; the plug-in tells apart whether it opened.
    // One that cannot tell (not implemented) is taken at its word.
    const MethodResult why = co_await method.invokeMethod(QStringLiteral("openError"), QVariant(), kDeviceTimeout);
    if (why.isSuccess() && why.value.typeId() == QMetaType::QString && !why.value.toString().isEmpty())
        co_return MethodResult::error(QStringLiteral("audio-output"), why.value.toString());
    co_return started;
}

QCoro::Task<MethodResult> MethodChannelWaveSink::play(const QByteArray &pcm)
{
    return m_method.invokeMethod(QStringLiteral("play"), QVariant(pcm));
}

QCoro::Task<MethodResult> MethodChannelWaveSink::stop()
{
    return m_method.invokeMethod(QStringLiteral("stop"), QVariant(), kDeviceTimeout);
}

QCoro::Task<MethodResult> MethodChannelWaveSink::played()
{
    return m_method.invokeMethod(QStringLiteral("played"));
}

QCoro::Task<MethodResult> WaveSink::start()
{
    return instance().start();
}

QCoro::Task<MethodResult> WaveSink::play(const QByteArray &pcm)
{
    return instance().play(pcm);
}

QCoro::Task<MethodResult> WaveSink::stop()
{
    return instance().stop();
}

QCoro::Task<MethodResult> WaveSink::played()
{
    return instance().played();
}

WaveSinkPlatform &WaveSink::instance()
{
    auto &instance = sinkInstance();
    if (!instance)
        instance = std::make_unique<MethodChannelWaveSink>();
    return *instance;
}

void WaveSink::setInstance(std::unique_ptr<WaveSinkPlatform> platform)
{
    sinkInstance() = std::move(platform);
}

} // namespace vorlink
