#pragma once
// PCM and WAV helpers of the audio tests: 8000 Hz mono 16-bit samples, WAV files made and read in
// the test, tones and the power of one frequency.

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace pcmtest {

// The samples of a 16-bit mono WAV file (its "data" chunk); empty when it is not one.
inline QList<qint16> wavSamples(const QByteArray &b, quint32 *rate = nullptr)
{
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE")
        return {};
    qsizetype at = 12;
    while (at + 8 <= b.size()) {
        const QByteArray id = b.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(b.constData() + at + 4);
        if (id == "fmt " && rate)
            *rate = qFromLittleEndian<quint32>(b.constData() + at + 12);
        if (id == "data") {
            QList<qint16> out;
            const qsizetype end = std::min<qsizetype>(b.size(), at + 8 + size);
            for (qsizetype i = at + 8; i + 1 < end; i += 2)
                out.append(qFromLittleEndian<qint16>(b.constData() + i));
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

inline QByteArray wavFile(const QList<qint16> &samples)
{
    QByteArray wav("RIFF", 4);
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    u32(quint32(36 + samples.size() * 2));
    wav.append("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wav.append("data", 4);
    u32(quint32(samples.size() * 2));
    for (qint16 s : samples)
        u16(quint16(s));
    return wav;
}

inline QList<qint16> tone(double hz, double seconds, double amplitude = 9000)
{
    QList<qint16> out;
    const int n = int(seconds * 8000);
    for (int i = 0; i < n; ++i)
        out.append(qint16(amplitude * std::sin(2 * M_PI * hz * i / 8000)));
    return out;
}

// Power of one frequency in the samples (Goertzel), per sample.
inline double powerAt(const QList<qint16> &samples, double hz)
{
    const double k = 2 * std::cos(2 * M_PI * hz / 8000);
    double s1 = 0, s2 = 0;
    for (qint16 x : samples) {
        const double s = x + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double p = s1 * s1 + s2 * s2 - k * s1 * s2;
    return samples.isEmpty() ? 0 : p / samples.size();
}

} // namespace pcmtest
