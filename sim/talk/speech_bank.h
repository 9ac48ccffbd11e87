#pragma once
// What the simulated terminals say: short phrases, each as blocks of ten AMR-NB 4.75 frames
// (130 bytes, 200 ms). The phrases are spoken by espeak-ng when the project is built and
// embedded as 8 kHz mono 16-bit WAV files; a build without espeak-ng embeds none, and the
// terminals then send sequences of tones instead. Encoding happens once, on first use.
// Thread: one thread at a time (the talk server's).

#include <QByteArray>
#include <QList>

namespace vorlink::sim {

class SpeechBank
{
public:
    using Blocks = QList<QByteArray>;

    // Encodes the phrases on first call; later calls do nothing.
    void load();
    // True when the phrases are synthesised speech rather than tones.
    bool isSpeech() { load(); return m_speech; }
    int phraseCount() { load(); return static_cast<int>(m_phrases.size()); }
    const Blocks &phrase(int index);
    // What a terminal says when it takes a point-to-point call.
    const Blocks &answer() { load(); return m_answer; }

    // 8 kHz mono 16-bit samples of a WAV file (PCM); empty when it is anything else.
    static QList<qint16> readWav(const QByteArray &file);
    // Ten-frame blocks of the samples, the last one padded with silence; empty when no
    // encoder can be had.
    static Blocks encode(const QList<qint16> &samples);
    // A short run of tones, different for each index.
    static QList<qint16> tones(int index);

private:
    bool m_loaded = false;
    bool m_speech = false;
    QList<Blocks> m_phrases;
    Blocks m_answer;
};

} // namespace vorlink::sim
