#pragma once
// The playback facade. WaveSink forwards to one replaceable platform instance; the default,
// MethodChannelWaveSink, speaks to the playback plug-in on the method channel "wavesink":
//   "start" and "stop" (no argument) and "play" (one byte array of signed 16-bit mono PCM at
//   8000 Hz, low byte first); each answers an integer. "played" answers how many bytes the
//   output has finished playing since "start" (int64), for players that follow the sound.
//   "openError" answers why the last "start" opened no output (empty text when it did); start()
//   comes back as the error "audio-output" with that text when it is not empty.
// Failures are values: an error answer (or none at all) comes back to the caller as that
// MethodResult; on success `value` holds the integer reply. "start" and "stop" not answered
// within kDeviceTimeout (wave_source.h) come back as the error "timeout".
//
// Thread: UI thread only.

#include "method_channel.h"

#include <QByteArray>

#include <memory>

namespace vorlink {

class WaveSinkPlatform {
public:
    virtual ~WaveSinkPlatform();
    virtual QCoro::Task<MethodResult> start() = 0;
    virtual QCoro::Task<MethodResult> play(const QByteArray &pcm) = 0;
    virtual QCoro::Task<MethodResult> stop() = 0;
    // Not implemented unless the platform can tell.
    virtual QCoro::Task<MethodResult> played();
};

class MethodChannelWaveSink : public WaveSinkPlatform {
public:
    explicit MethodChannelWaveSink(BinaryMessenger *messenger = BinaryMessenger::defaultMessenger());

    QCoro::Task<MethodResult> start() override;
    QCoro::Task<MethodResult> play(const QByteArray &pcm) override;
    QCoro::Task<MethodResult> stop() override;
    QCoro::Task<MethodResult> played() override;

private:
    MethodChannel m_method;
};

class WaveSink {
public:
    static QCoro::Task<MethodResult> start();
    // The returned task may be dropped: the call still goes out and its answer is discarded.
    static QCoro::Task<MethodResult> play(const QByteArray &pcm);
    static QCoro::Task<MethodResult> stop();
    static QCoro::Task<MethodResult> played();

    static WaveSinkPlatform &instance();
    static void setInstance(std::unique_ptr<WaveSinkPlatform> platform);
};

} // namespace vorlink
