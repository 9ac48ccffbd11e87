#include "content_decoder.h"

#include <QList>

#include <zlib.h>

#include <algorithm>
#include <utility>

namespace vorlink {

namespace {

constexpr qsizetype kOutChunk = 64 * 1024;
// zlib counts in 32-bit units: larger inputs go in slices.
constexpr qsizetype kMaxSlice = 1 << 30;

// The two bytes of a zlib header: deflate method, a window of at most 32 KiB, a valid check.
bool isZlibHeader(uchar cmf, uchar flg)
{
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((unsigned(cmf) << 8) | flg) % 31 == 0;
}

bool isGzipMagic(uchar a, uchar b)
{
    return a == 0x1F && b == 0x8B;
}

} // namespace

struct ContentDecoder::Stream {
    z_stream z{};
    bool open = false;
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

ContentDecoder::Coding ContentDecoder::codingOf(const QByteArray &contentEncoding)
{
    Coding found = Coding::Identity;
    const QList<QByteArray> parts = contentEncoding.split(',');
    for (const QByteArray &part : parts) {
        const QByteArray name = part.trimmed().toLower();
        if (name.isEmpty() || name == "identity")
            continue;
        Coding c = Coding::Unsupported;
        if (name == "gzip" || name == "x-gzip")
            c = Coding::Gzip;
        else if (name == "deflate")
            c = Coding::Deflate;
        // Codings applied one over another are not worth the risk; no server of ours does it.
        if (c == Coding::Unsupported || found != Coding::Identity)
            return Coding::Unsupported;
        found = c;
    }
    return found;
}

ContentDecoder::ContentDecoder(Coding coding, qint64 maxDecoded)
    : m_coding(coding)
    , m_max(maxDecoded)
{
    if (m_coding == Coding::Unsupported)
        m_fault = Fault::Unsupported;
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::fail(Fault fault)
{
    if (m_fault == Fault::None)
        m_fault = fault;
    m_stream.reset();
    return false;
}

bool ContentDecoder::start(QByteArrayView firstBytes)
{
    // Gzip and zlib streams are told apart by zlib itself (window bits + 32). Under "deflate" a
    // stream that starts with neither header is taken as raw deflate.
    int windowBits = MAX_WBITS + 32;
    if (m_coding == Coding::Deflate) {
        const auto a = uchar(firstBytes[0]), b = uchar(firstBytes[1]);
        if (!isZlibHeader(a, b) && !isGzipMagic(a, b))
            windowBits = -MAX_WBITS;
    }
    m_stream = std::make_unique<Stream>();
    if (inflateInit2(&m_stream->z, windowBits) != Z_OK)
        return fail(Fault::Damaged);
    m_stream->open = true;
    return true;
}

bool ContentDecoder::feed(QByteArrayView input, const Sink &sink)
{
    if (m_fault != Fault::None || m_sinkStopped)
        return false;
    m_encoded += input.size();
    if (m_coding == Coding::Identity) {
        if (input.isEmpty())
            return true;
        m_decoded += input.size();
        if (!sink(input)) {
            m_sinkStopped = true;
            return false;
        }
        return true;
    }
    if (!m_stream) {
        // The wrapping of a deflate body shows in its first two bytes.
        m_head.append(input.data(), input.size());
        if (m_coding == Coding::Deflate && m_head.size() < 2)
            return true;
        if (m_head.isEmpty())
            return true;
        if (!start(m_head))
            return false;
        const QByteArray head = std::exchange(m_head, QByteArray());
        return inflateSome(head, sink);
    }
    return inflateSome(input, sink);
}

bool ContentDecoder::inflateSome(QByteArrayView input, const Sink &sink)
{
    char out[kOutChunk];
    while (!input.isEmpty()) {
        if (m_ended) {
            // Bytes after a complete stream: a gzip body may hold further members, a deflate
            // body nothing.
            if (m_coding != Coding::Gzip || inflateReset(&m_stream->z) != Z_OK)
                return fail(Fault::Damaged);
            m_ended = false;
        }
        const qsizetype slice = std::min(input.size(), kMaxSlice);
        z_stream &z = m_stream->z;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
        z.avail_in = uInt(slice);
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = uInt(sizeof out);
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return fail(Fault::Damaged);
            const qsizetype have = qsizetype(sizeof out) - qsizetype(z.avail_out);
            if (have > 0) {
                if (m_decoded + have > m_max)
                    return fail(Fault::TooLarge);
                m_decoded += have;
                if (!sink(QByteArrayView(out, have))) {
                    m_sinkStopped = true;
                    m_stream.reset();
                    return false;
                }
            }
            if (rc == Z_BUF_ERROR && z.avail_in > 0 && z.avail_out > 0)
                return fail(Fault::Damaged); // no progress possible with input left
        } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
        input = input.sliced(slice - qsizetype(z.avail_in));
        if (rc == Z_STREAM_END)
            m_ended = true;
    }
    return true;
}

bool ContentDecoder::finish()
{
    if (m_fault != Fault::None || m_sinkStopped)
        return false;
    if (m_coding == Coding::Identity)
        return true;
    // An empty body is an empty body, whatever its label.
    if (!m_stream && m_encoded == 0)
        return true;
    if (!m_ended)
        return fail(Fault::Truncated);
    return true;
}

} // namespace vorlink
