#pragma once
// Small helpers of the recording tests: recording files made in the test (the WAV and tone helpers
// are the audio tests' shared ones).

#include "pcm_test_support.h"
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

using pcmtest::powerAt;
using pcmtest::tone;
using pcmtest::wavFile;
using pcmtest::wavSamples;

} // namespace rectest
