/*
 * Lazily builds the voice clips that simulated terminals send as blocks of ten AMR frames. On
 * first use it reads each phrase*.wav resource in name order, keeps only 8 kHz mono 16-bit PCM,
 * encodes it frame by frame and pads the end with silence to a whole block. If no phrase survives,
 * six synthesized tone clips stand in and m_speech stays false; the answer clip falls back to a
 * seventh tone clip the same way.
 */
#include "speech_bank.h"

#include "amr_bindings.h"
#include "wav_io.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

// Ten frames make one block, the unit a terminal sends and a recording stores.
constexpr int kFramesPerBlock = 10;

} // namespace

// Returns no samples for anything that does not parse or is not exactly 8000 Hz mono 16-bit PCM;
// the empty result then encodes to no blocks. An odd trailing data byte is dropped by the i + 1
// bound.
QList<qint16> SpeechBank::readWav(const QByteArray &file)
{
    QList<qint16> samples;
    audio::WavInfo info;
    std::string why;
    if (!audio::parseWav(reinterpret_cast<const unsigned char *>(file.constData()), std::size_t(file.size()), &info, &why))
        return samples;
    const audio::PcmFormat &f = info.format;
    if (!audio::isPcmTag(f.formatTag) || f.channels != 1 || f.sampleRate != 8000 || f.bitsPerSample != 16)
        return samples;
    samples.reserve(info.dataBytes / 2);
    for (std::uint32_t i = 0; i + 1 < info.dataBytes; i += 2)
        samples.append(qint16(audio::getLe16(reinterpret_cast<const unsigned char *>(file.constData()) + info.dataOffset + i)));
    return samples;
}

SpeechBank::Blocks SpeechBank::encode(const QList<qint16> &samples)
{
    Blocks blocks;
    AmrEncoderPtr encoder(AmrEncBindings::encoderInterfaceInit());
    if (!encoder)
        return blocks;
    // Both counts round up: audio filling 23 frames is padded with zero samples to 30 frames,
    // three whole blocks.
    const qsizetype frames = (samples.size() + kSamplesPerFrame - 1) / kSamplesPerFrame;
    const qsizetype padded = (frames + kFramesPerBlock - 1) / kFramesPerBlock * kFramesPerBlock;
    QByteArray block;
    short pcm[kSamplesPerFrame];
    unsigned char out[64];
    for (qsizetype f = 0; f < padded; ++f) {
        for (int i = 0; i < kSamplesPerFrame; ++i) {
            const qsizetype s = f * kSamplesPerFrame + i;
            pcm[i] = s < samples.size() ? samples[s] : 0;
        }
        // The encoder may write into pcm; it is refilled for every frame.
        const int n = AmrEncBindings::encoderInterfaceEncode(encoder.get(), pcm, out);
        // One frame of another size discards the whole clip, so a clip is never made of misaligned
        // frames.
        if (n != kAmrFrameBytes)
            return {};
        block.append(reinterpret_cast<const char *>(out), n);
        // Because padded is a multiple of ten, no partial block is left over after the loop.
        if (block.size() == kFramesPerBlock * kAmrFrameBytes) {
            blocks.append(block);
            block.clear();
        }
    }
    return blocks;
}

// Each beep is 1280 samples (160 ms at 8 kHz), faded in and out over 80 samples, followed by 480
// zero samples; five beeps give 8800 samples. For index 1, beep 0 takes kScale[3] and beep 1 takes
// kScale[5], because the step is index % 3 + 1 = 2.
QList<qint16> SpeechBank::tones(int index)
{
    // Five beeps of 160 ms with 60 ms gaps, walking through a small scale.
    static constexpr double kScale[] = {523.25, 587.33, 659.25, 698.46, 783.99, 880.0, 987.77};
    QList<qint16> samples;
    for (int beep = 0; beep < 5; ++beep) {
        const double f = kScale[(index * 3 + beep * (index % 3 + 1)) % 7];
        for (int i = 0; i < 1280; ++i) {
            const double edge = std::min(1.0, std::min(i, 1279 - i) / 80.0);
            samples.append(static_cast<qint16>(9000.0 * edge * std::sin(2 * M_PI * f * i / 8000.0)));
        }
        samples.append(QList<qint16>(480, 0));
    }
    return samples;
}

// m_loaded is set before the work, so a load that finds nothing is not tried again.
void SpeechBank::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const QDir dir(u":/vorlink-sim/speech"_s);
    // QDir::Name sorting keeps phrase indices in the same order on every run.
    const QStringList files = dir.entryList({u"phrase*.wav"_s}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const Blocks blocks = encode(readWav(f.readAll()));
        if (!blocks.isEmpty())
            m_phrases.append(blocks);
    }
    QFile answer(dir.filePath(u"answer.wav"_s));
    if (answer.open(QIODevice::ReadOnly))
        m_answer = encode(readWav(answer.readAll()));
    // m_speech records whether real recordings were found, before the tone fallback fills
    // m_phrases.
    m_speech = !m_phrases.isEmpty();
    if (m_phrases.isEmpty()) {
        for (int i = 0; i < 6; ++i) {
            const Blocks blocks = encode(tones(i));
            if (!blocks.isEmpty())
                m_phrases.append(blocks);
        }
    }
    if (m_answer.isEmpty())
        m_answer = encode(tones(6));
}

const SpeechBank::Blocks &SpeechBank::phrase(int index)
{
    load();
    static const Blocks kNone;
    if (m_phrases.isEmpty())
        return kNone;
    // The index is clamped: with six phrases, 9 gives the last and -1 the first; with none, the
    // static empty list is returned.
    return m_phrases[std::clamp(index, 0, static_cast<int>(m_phrases.size()) - 1)];
}

} // namespace vorlink::sim
