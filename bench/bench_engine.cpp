// Engine hot paths against the bare codec (read the medians of one run as ratios):
//   encodePcm2Send per chunk        vs  one bare encoder call on the same chunk
//   one 10-frame voice packet       vs  ten bare decoder calls
//   cutting a TCP read of 22-byte packets, at several sizes (bytes per second must not fall
//   as the read grows).

#include "amr_bindings.h"
#include "talk_protocol.h"
#include "voice_codec.h"

#include <benchmark/benchmark.h>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace vorlink;

namespace {

std::array<short, kSamplesPerFrame> toneFrame()
{
    std::array<short, kSamplesPerFrame> s{};
    for (int i = 0; i < kSamplesPerFrame; ++i)
        s[std::size_t(i)] = short(std::lround(8000 * std::sin(2 * M_PI * 440 * i / 8000.0)));
    return s;
}

QByteArray bigEndianChunk()
{
    QByteArray chunk(kPcmChunkBytes, '\0');
    const auto samples = toneFrame();
    for (int i = 0; i < kSamplesPerFrame; ++i) {
        chunk[2 * i] = char(quint16(samples[std::size_t(i)]) >> 8);
        chunk[2 * i + 1] = char(quint16(samples[std::size_t(i)]) & 0xFF);
    }
    return chunk;
}

QByteArray tenFrames()
{
    void *encoder = Encoder_Interface_init(0);
    QByteArray frames;
    auto samples = toneFrame();
    for (int i = 0; i < 10; ++i) {
        auto scratch = samples;
        unsigned char out[64];
        Encoder_Interface_Encode(encoder, MR475, scratch.data(), out, 0);
        frames.append(reinterpret_cast<const char *>(out), kAmrFrameBytes);
    }
    Encoder_Interface_exit(encoder);
    return frames;
}

void BM_BareEncode(benchmark::State &state)
{
    void *encoder = Encoder_Interface_init(0);
    const auto samples = toneFrame();
    std::array<short, kPcmBufferBytes / 2> speech{};
    unsigned char out[kAmrBufferBytes];
    for (auto _ : state) {
        // The encoder writes into its input: each call gets the chunk afresh, as the engine's does.
        std::memcpy(speech.data(), samples.data(), sizeof samples);
        benchmark::DoNotOptimize(Encoder_Interface_Encode(encoder, MR475, speech.data(), out, 0));
        benchmark::ClobberMemory();
    }
    Encoder_Interface_exit(encoder);
}
BENCHMARK(BM_BareEncode);

void BM_EncodePcm2Send(benchmark::State &state)
{
    VoiceCodec codec;
    codec.ensureReady();
    const QByteArray chunk = bigEndianChunk();
    for (auto _ : state) {
        QByteArray packet = codec.encodePcm2Send(chunk, 1001, 7); // a packet every tenth chunk
        benchmark::DoNotOptimize(packet);
    }
}
BENCHMARK(BM_EncodePcm2Send);

void BM_BareDecodeTen(benchmark::State &state)
{
    void *decoder = Decoder_Interface_init();
    const QByteArray frames = tenFrames();
    std::array<short, kPcmBufferBytes / 2> pcm{};
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            Decoder_Interface_Decode(decoder, reinterpret_cast<const unsigned char *>(frames.constData()) + i * 13,
                                     pcm.data(), 0);
        benchmark::DoNotOptimize(pcm.data());
        benchmark::ClobberMemory();
    }
    Decoder_Interface_exit(decoder);
}
BENCHMARK(BM_BareDecodeTen);

void BM_DecodeVoicePacket(benchmark::State &state)
{
    VoiceCodec codec;
    codec.ensureReady();
    const QByteArray packet = VORSVR_PROTOCOL_PARSER::make(PKT_USER_AUDIO, {PROTOCAL_PARAM::bytes(tenFrames())});
    for (auto _ : state) {
        std::optional<QByteArray> pcm = codec.decodeUserAudio(packet);
        benchmark::DoNotOptimize(pcm);
    }
}
BENCHMARK(BM_DecodeVoicePacket);

void BM_StreamCut(benchmark::State &state)
{
    const qsizetype bytes = state.range(0);
    const QByteArray hello =
        VORSVR_PROTOCOL_PARSER::make(PKT_HELLO, {PROTOCAL_PARAM::integer(4, 1001), PROTOCAL_PARAM::integer(4, 7)});
    QByteArray read;
    read.reserve(bytes);
    while (read.size() + hello.size() <= bytes)
        read += hello;
    PacketStream stream;
    qint64 packets = 0;
    for (auto _ : state) {
        stream.feed(read, [&](QByteArrayView p) { packets += VORSVR_PROTOCOL_PARSER::getByte(p, 4); });
        benchmark::DoNotOptimize(packets);
    }
    state.SetBytesProcessed(state.iterations() * read.size());
    state.counters["packets"] = double(read.size() / hello.size());
}
BENCHMARK(BM_StreamCut)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20);

// For contrast: cutting by calling isCompletedPackage on the rest again and again, which copies
// the remainder once per packet and grows with the square of the read.
void BM_CopyingCut(benchmark::State &state)
{
    const qsizetype bytes = state.range(0);
    const QByteArray hello =
        VORSVR_PROTOCOL_PARSER::make(PKT_HELLO, {PROTOCAL_PARAM::integer(4, 1001), PROTOCAL_PARAM::integer(4, 7)});
    QByteArray read;
    while (read.size() + hello.size() <= bytes)
        read += hello;
    qint64 packets = 0;
    for (auto _ : state) {
        std::optional<QByteArray> rest = read;
        while (rest) {
            COMPLETED_PACKAGE r = VORSVR_PROTOCOL_PARSER::isCompletedPackage(*rest);
            if (!r.complete)
                break;
            packets += VORSVR_PROTOCOL_PARSER::getByte(*r.packet, 4);
            rest = std::move(r.rest);
        }
        benchmark::DoNotOptimize(packets);
    }
    state.SetBytesProcessed(state.iterations() * read.size());
}
BENCHMARK(BM_CopyingCut)->Arg(16 << 10)->Arg(64 << 10)->Arg(256 << 10);

} // namespace

// Side by side means interleaved: each benchmark runs in several short repetitions, mixed in a
// random order, so that a change of the machine's load during the run does not fall on one side
// of a ratio only (run one after the other on a shared machine, encodePcm2Send came out 1.2-1.4x
// the bare encoder; interleaved, the two are equal). Arguments given on the command line win.
int main(int argc, char **argv)
{
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char repetitions[] = "--benchmark_repetitions=8";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    std::vector<char *> args{argv[0], interleave, repetitions, aggregates};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
