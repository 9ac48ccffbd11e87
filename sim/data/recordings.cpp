/*
 * Builds the demo groups' daily recording files. recordingPlan derives a list of talk spurts from
 * the group's demo seed and the day. recordingSize turns that list into a byte count.
 * recordingFile fills a zeroed buffer of that size with a header and 178-byte blocks whose audio
 * comes from a VoiceBank. The VoiceBank synthesizes and AMR-encodes three seconds of sound per
 * voice on first request and keeps it for later files. A plan depends only on seed, day, terminal
 * uids and now, so repeated requests give the same bytes until now moves past another spurt.
 */
#include "recordings.h"

#include "sim_random.h"

#include <QDateTime>
#include <QtEndian>

#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cmath>

namespace vorlink::sim {

namespace {

// Writes v little-endian at byte offset at; the caller must keep at + 4 within out.
void putU32(QByteArray &out, qsizetype at, quint32 v)
{
    qToLittleEndian(v, out.data() + at);
}

} // namespace

QList<TalkSpurt> recordingPlan(const Group &group, const QList<qint64> &terminalUids, qint64 consoleUid, QDate day,
                               qint64 now)
{
    QList<TalkSpurt> plan;
    // A group without a demo seed (0) never has recordings.
    if (group.demoSeed == 0 || !day.isValid())
        return plan;
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    // Only today and the 13 days before it have recordings; "today" is the local date of now.
    if (day > today || day < today.addDays(-kRecHistoryDays))
        return plan;
    SimRandom r(SimRandom::mix(static_cast<std::uint64_t>(group.demoSeed), static_cast<std::uint64_t>(day.toJulianDay()), 3));
    // A past day is silent with 25% chance; today always gets a plan, which is cut at now.
    if (!r.chance(0.75) && day != today)
        return plan;
    // Sorting makes the chosen speakers independent of the order the caller passed the uids in.
    QList<qint64> speakers = terminalUids;
    std::sort(speakers.begin(), speakers.end());
    const qint64 dayStart = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
    // 6 to 16 spurts; the first starts between 07:00 and 09:00 local time.
    const int count = static_cast<int>(r.range(6, 16));
    qint64 t = dayStart + r.range(7 * 3600, 9 * 3600);
    for (int i = 0; i < count; ++i) {
        TalkSpurt s;
        const bool console = speakers.isEmpty() || r.chance(0.2);
        s.speakerUid = console ? consoleUid : speakers[r.range(0, speakers.size() - 1)];
        // The console always speaks with voice 0. A terminal gets voice 1 to 5 from uid % 5 + 1,
        // so uid 12 gets voice 3.
        s.voice = static_cast<int>((console ? 0 : (s.speakerUid % (VoiceBank::kVoices - 1)) + 1));
        s.start = t;
        // 15 to 75 blocks of 200 ms, that is 3 to 15 seconds.
        s.blocks = static_cast<int>(r.range(15, 75));
        // blocks / 5 is the spurt's length in whole seconds, e.g. 42 blocks give 8 s. A spurt not
        // finished by now ends the plan, and no later spurt follows it.
        if (s.start + s.blocks / 5 > now)
            break;
        plan.append(s);
        // A pause of 2 to 40 minutes follows each spurt.
        t += s.blocks / 5 + r.range(2, 40) * 60;
        // No spurt starts within the last two minutes before midnight.
        if (t >= dayStart + 86400 - 120)
            break;
    }
    return plan;
}

// Two spurts of 20 and 30 blocks give 36 + 178 × 50 = 8936 bytes. An empty plan gives 0, not a
// bare header.
qint64 recordingSize(const QList<TalkSpurt> &plan)
{
    qint64 blocks = 0;
    for (const TalkSpurt &s : plan)
        blocks += s.blocks;
    return blocks == 0 ? 0 : kRecHeaderSize + kRecBlockSize * blocks;
}

const QByteArray &VoiceBank::frames(int voice)
{
    // An out-of-range voice is clamped, so voice 9 uses voice 5.
    voice = std::clamp(voice, 0, kVoices - 1);
    QByteArray &out = m_frames[voice];
    if (!out.isEmpty())
        return out;
    // The encoder is created with DTX off. If creation fails, the cache stays empty and the next
    // call tries again.
    void *enc = Encoder_Interface_init(0);
    if (!enc)
        return out;
    // A voiced sound: a pitch with harmonics, shaped into syllables, with a little breath noise.
    const double f0 = 105.0 + 28.0 * voice;
    SimRandom noise(0x5EED + static_cast<std::uint64_t>(voice));
    short pcm[160];
    unsigned char frame[64];
    QByteArray encoded;
    double phase = 0;
    for (int f = 0; f < kFramesPerVoice; ++f) {
        for (int i = 0; i < 160; ++i) {
            const double t = (f * 160 + i) / 8000.0;
            // The pitch wavers ±6% at 0.7 Hz. Accumulating phase instead of computing it from t
            // keeps the wave continuous as the pitch changes.
            const double pitch = f0 * (1.0 + 0.06 * std::sin(2 * M_PI * 0.7 * t));
            phase += 2 * M_PI * pitch / 8000.0;
            double v = 0;
            // Six harmonics with amplitude 1/k give a buzzy, voice-like tone.
            for (int k = 1; k <= 6; ++k)
                v += std::sin(k * phase) / k;
            // A raised-cosine envelope at 3.2 + 0.3 × voice Hz cuts the tone into syllables.
            const double syllable = 0.5 * (1 - std::cos(2 * M_PI * (3.2 + 0.3 * voice) * t));
            // kFramesPerVoice × 0.02 is the 3-second length. The tone ramps in and out over 50 ms,
            // so looping the frames does not click.
            const double fade = std::min(1.0, std::min(t, kFramesPerVoice * 0.02 - t) / 0.05);
            // Adds noise of ±150 around the scaled tone.
            v = v * 5000 * syllable * fade + (noise.unit() - 0.5) * 300;
            pcm[i] = static_cast<short>(std::clamp(v, -32000.0, 32000.0));
        }
        // The encoder may write into its input: the samples are not used again.
        const int n = Encoder_Interface_Encode(enc, MR475, pcm, frame, 0);
        // An MR475 frame, with its one-byte header, is 13 bytes. Any other size abandons encoding
        // and leaves the cache empty.
        if (n != kAmrFrameSize) {
            Encoder_Interface_exit(enc);
            return out;
        }
        encoded.append(reinterpret_cast<const char *>(frame), n);
    }
    Encoder_Interface_exit(enc);
    out = encoded;
    return out;
}

QByteArray recordingFile(qint64 gid, QDate day, const QList<TalkSpurt> &plan, VoiceBank &voices)
{
    const qint64 size = recordingSize(plan);
    if (size == 0)
        return {};
    // The buffer starts zeroed, so every reserved byte stays 0.
    QByteArray out(size, '\0');
    out.replace(0, 4, "VREC");
    putU32(out, 4, 1);
    putU32(out, 8, static_cast<quint32>(gid));
    // The day is stored as year × 10000 + month × 100 + day.
    putU32(out, 12, static_cast<quint32>(day.year() * 10000 + day.month() * 100 + day.day()));
    putU32(out, 16, static_cast<quint32>((size - kRecHeaderSize) / kRecBlockSize));
    qsizetype at = kRecHeaderSize;
    // Sequence numbers run from 0 across all spurts, not per spurt.
    quint32 seq = 0;
    for (const TalkSpurt &s : plan) {
        const QByteArray &frames = voices.frames(s.voice);
        for (int b = 0; b < s.blocks; ++b) {
            putU32(out, at, seq++);
            putU32(out, at + 4, static_cast<quint32>(s.speakerUid));
            // The timestamp advances one second every five blocks of the spurt.
            putU32(out, at + 8, static_cast<quint32>(s.start + b / 5));
            for (int k = 0; k < kRecFramesPerBlock; ++k) {
                // The frames start after 4 + 4 + 4 + 6 = 18 header bytes. Ten 13-byte frames end
                // at 148, leaving 30 reserved bytes.
                char *dst = out.data() + at + 18 + k * kAmrFrameSize;
                if (frames.size() == VoiceBank::kFramesPerVoice * kAmrFrameSize) {
                    // The 150 stored frames repeat every 15 blocks, and each spurt starts again at
                    // frame 0.
                    const int index = (b * kRecFramesPerBlock + k) % VoiceBank::kFramesPerVoice;
                    std::copy_n(frames.constData() + index * kAmrFrameSize, kAmrFrameSize, dst);
                } else {
                    dst[0] = 0x7C; // a NO_DATA frame when no encoder could be had
                }
            }
            at += kRecBlockSize;
        }
    }
    return out;
}

} // namespace vorlink::sim
