#pragma once
// The capture facade. WaveSource forwards to one replaceable platform instance; the default,
// MethodChannelWaveSource, speaks to the audio-capture plug-in:
//   method channel "wavesource": "startRecord" and "stopRecord", no arguments;
//   message channel "vorlink/app2client": after "startRecord", one byte array per captured chunk
//   (320 bytes: 160 samples of signed 16-bit mono PCM at 8000 Hz, high byte first), in order,
//   until "stopRecord".
// Failures are values: a start or stop that the plug-in answers with an error (or that nobody
// answers) comes back to the caller as that MethodResult; one that is not answered within
// kDeviceTimeout comes back as the error "timeout".
//
// Thread: UI thread only (the channels and their handlers live there).

#include "method_channel.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace vorlink {

// The longest a device start or stop may take before the caller gives up on it.
inline constexpr std::chrono::milliseconds kDeviceTimeout{5000};

class WaveSourcePlatform {
public:
    using DataHandler = std::function<void(const QByteArray &chunk)>;

    virtual ~WaveSourcePlatform();
    // Starts capture; once it has started, every chunk goes to onData (replacing any earlier handler).
    virtual QCoro::Task<MethodResult> startRecord(DataHandler onData) = 0;
    // Stops delivering chunks at once, then stops capture.
    virtual QCoro::Task<MethodResult> stopRecord() = 0;
};

class MethodChannelWaveSource : public WaveSourcePlatform {
public:
    explicit MethodChannelWaveSource(BinaryMessenger *messenger = BinaryMessenger::defaultMessenger());

    QCoro::Task<MethodResult> startRecord(DataHandler onData) override;
    QCoro::Task<MethodResult> stopRecord() override;

private:
    MethodChannel m_method;
    MessageChannel m_data;
};

class WaveSource {
public:
    static QCoro::Task<MethodResult> startRecord(WaveSourcePlatform::DataHandler onData);
    static QCoro::Task<MethodResult> stopRecord();

    // The platform instance; a MethodChannelWaveSource on the default messenger until replaced.
    static WaveSourcePlatform &instance();
    static void setInstance(std::unique_ptr<WaveSourcePlatform> platform);
};

} // namespace vorlink
