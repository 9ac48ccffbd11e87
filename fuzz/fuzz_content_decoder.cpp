// Compressed bodies as the console receives them: any bytes under any coding, cut into any
// pieces, must decode the same way whatever the pieces, never past the cap; real gzip, zlib and
// raw deflate streams of any data must decode back to that data.
//
// Input: the body (or the data to compress); the last bytes say the coding, the mode, the cap and
// the pieces.

#include "fuzz_support.h"

#include "content_decoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <zlib.h>

namespace vorlink {

namespace {

struct Decoded {
    bool ok = false;
    ContentDecoder::Fault fault = ContentDecoder::Fault::None;
    QByteArray out;
    qint64 decodedBytes = 0;
};

Decoded decode(ContentDecoder::Coding coding, qint64 cap, QByteArrayView body, const QList<qsizetype> &pieces,
               qint64 stopAfter = -1)
{
    ContentDecoder decoder(coding, cap);
    Decoded d;
    const ContentDecoder::Sink sink = [&](QByteArrayView piece) {
        FUZZ_CHECK(!piece.isEmpty());
        d.out += piece;
        return stopAfter < 0 || d.out.size() < stopAfter;
    };
    bool going = true;
    qsizetype at = 0;
    for (qsizetype i = 0; at < body.size(); ++i) {
        const qsizetype n = i < pieces.size() ? std::min(pieces[i], body.size() - at) : body.size() - at;
        const bool fed = decoder.feed(body.sliced(at, n), sink);
        // Once refused, refused for good.
        FUZZ_CHECK(going || !fed);
        going = going && fed;
        at += n;
    }
    d.ok = decoder.finish();
    FUZZ_CHECK(!d.ok || going);
    d.fault = decoder.fault();
    d.decodedBytes = decoder.decodedBytes();
    FUZZ_CHECK(d.ok == (d.fault == ContentDecoder::Fault::None && !decoder.sinkStopped()));
    if (coding != ContentDecoder::Coding::Identity)
        FUZZ_CHECK(d.decodedBytes <= cap);
    if (!decoder.sinkStopped())
        FUZZ_CHECK(d.out.size() == d.decodedBytes);
    if (d.ok)
        FUZZ_CHECK(decoder.encodedBytes() == body.size());
    return d;
}

// windowBits: 31 gzip, 15 zlib, -15 raw deflate.
QByteArray compress(QByteArrayView data, int windowBits, int level, int strategy)
{
    z_stream z{};
    FUZZ_CHECK(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy) == Z_OK);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    FUZZ_CHECK(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace

namespace fuzz {

QList<QByteArray> seeds()
{
    const QByteArray text = QByteArray("1700000000:LAT:22.5431,LNG:114.0579\r\n").repeated(20);
    // Trailer (read from the end): mode, coding, cap selector, piece count and sizes.
    const QByteArray raw("\x00\x01\x00\x02\x05\x07", 6);
    const QByteArray roundTrip("\x01\x01\x00\x02\x05\x07", 6);
    return {compress(text, 31, 6, Z_DEFAULT_STRATEGY) + raw, compress(text, 15, 9, Z_DEFAULT_STRATEGY) + QByteArray("\x00\x02\x00\x01\x01", 5),
            compress(text, -15, 1, Z_HUFFMAN_ONLY) + QByteArray("\x00\x02\x00\x00", 4),
            compress(text, 31, 6, Z_DEFAULT_STRATEGY) + compress(text.left(30), 31, 6, Z_FIXED) + raw,
            text + roundTrip, QByteArray(300, '\0') + roundTrip, text + QByteArray("\x00\x00\x00\x03\x01\x01\x01", 7)};
}

} // namespace fuzz

} // namespace vorlink

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vorlink;
    using Coding = ContentDecoder::Coding;
    using Fault = ContentDecoder::Fault;
    FuzzedDataProvider in(data, size);
    const bool roundTrip = in.ConsumeBool();
    const Coding coding = in.PickValueInArray({Coding::Identity, Coding::Gzip, Coding::Deflate});
    const int capChoice = in.ConsumeIntegralInRange(0, 3);
    QList<qsizetype> pieces;
    const int pieceCount = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < pieceCount; ++i)
        pieces.append(in.ConsumeIntegralInRange<qsizetype>(0, 64));
    const std::vector<char> rest = in.ConsumeRemainingBytes<char>();
    const QByteArrayView bytes(rest.data(), qsizetype(rest.size()));

    if (!roundTrip) {
        // Any body: the pieces change nothing.
        const qint64 cap = capChoice == 0 ? 1 << 20 : capChoice == 1 ? 100 : capChoice == 2 ? 1 : 0;
        const Decoded whole = decode(coding, cap, bytes, {});
        const Decoded cut = decode(coding, cap, bytes, pieces);
        FUZZ_CHECK(whole.ok == cut.ok);
        if (whole.ok)
            FUZZ_CHECK(whole.out == cut.out);
        FUZZ_CHECK((whole.fault == Fault::Truncated) == (cut.fault == Fault::Truncated));
        if (coding == Coding::Identity)
            FUZZ_CHECK(whole.ok && whole.out == bytes);
        // A sink that stops is obeyed.
        if (whole.ok && whole.out.size() > 1) {
            const Decoded stopped = decode(coding, cap, bytes, pieces, whole.out.size() / 2);
            FUZZ_CHECK(!stopped.ok && stopped.fault == Fault::None);
            FUZZ_CHECK(whole.out.startsWith(stopped.out));
        }
        return 0;
    }

    // Real streams of these bytes decode back to them; one byte over the cap is refused.
    if (coding == Coding::Identity)
        return 0;
    const int level = capChoice * 3; // 0 (stored), 3, 6, 9
    const int strategy = pieceCount % 3 == 0 ? Z_DEFAULT_STRATEGY : pieceCount % 3 == 1 ? Z_FIXED : Z_HUFFMAN_ONLY;
    QByteArray body;
    QByteArray expected;
    if (coding == Coding::Gzip) {
        // One or two members.
        const qsizetype half = pieceCount > 4 ? bytes.size() / 2 : bytes.size();
        body = compress(bytes.first(half), 31, level, strategy);
        if (half < bytes.size())
            body += compress(bytes.sliced(half), 31, level, strategy);
    } else {
        body = compress(bytes, pieceCount % 2 ? 15 : -15, level, strategy);
    }
    expected = bytes.toByteArray();
    const Decoded back = decode(coding, qint64(expected.size()), body, pieces);
    FUZZ_CHECK(back.ok && back.out == expected);
    if (!expected.isEmpty()) {
        const Decoded over = decode(coding, qint64(expected.size()) - 1, body, pieces);
        FUZZ_CHECK(!over.ok && over.fault == Fault::TooLarge);
    }
    // Cut short, it is incomplete.
    if (body.size() > 1) {
        const Decoded cutShort = decode(coding, qint64(expected.size()), QByteArrayView(body).chopped(1), pieces);
        FUZZ_CHECK(!cutShort.ok);
    }
    return 0;
}
