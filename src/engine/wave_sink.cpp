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
    return m_method.invokeMethod(QStringLiteral("start"), QVariant(), kDeviceTimeout);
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
