#pragma once
// Small helpers of the recording tests: recording files made in the test, WAV samples, tones.

#include "recording_file.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QtEndian>

#include <cmath>

namespace rectest {

struct Block {
    quint32 uid;
    quint32 at;
    QByteArray voice; // 130 bytes; filled with a pattern when empty
};

inline QByteArray voicePattern(int index)
{
    QByteArray v(vorlink::kRecVoiceBytes, '\0');
    for (int i = 0; i < v.size(); ++i)
        v[i] = char((index * 7 + i) & 0xFF);
    return v;
}

// A downloaded recording file: header, the blocks, then `trailing` extra bytes.
inline QByteArray recordingBytes(const QList<Block> &blocks, int trailing = 0)
{
    QByteArray out(vorlink::kRecHeaderBytes, 'H');
    for (int i = 0; i < blocks.size(); ++i) {
        QByteArray b(vorlink::kRecBlockBytes, 'x');
        qToLittleEndian<quint32>(quint32(i), b.data());
        qToLittleEndian<quint32>(blocks[i].uid, b.data() + 4);
        qToLittleEndian<quint32>(blocks[i].at, b.data() + 8);
        b.replace(vorlink::kRecVoiceOffset, vorlink::kRecVoiceBytes,
                  blocks[i].voice.isEmpty() ? voicePattern(i) : blocks[i].voice);
        out += b;
    }
    out += QByteArray(trailing, 't');
    return out;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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

} // namespace rectest
