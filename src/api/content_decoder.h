#pragma once
// Undoes the content encoding of an HTTP body while it arrives: gzip, deflate (zlib-wrapped as
// the standard says, or the raw stream some servers send under that name) and identity. The
// decoded bytes are handed on in pieces, so a large body is never held twice; their total is
// capped, so that a small hostile body cannot expand without end. Any other coding is refused.
//
// The console asks for exactly the codings this class reads (kAcceptedEncodings) on every
// request, so that the network layer leaves the bodies to it.
// Thread: any; one object per body, used from one thread.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>

namespace vorlink {

class ContentDecoder {
public:
    // The value of the "accept-encoding" header the console sends.
    static constexpr const char *kAcceptedEncodings = "gzip, deflate";

    enum class Coding { Identity, Gzip, Deflate, Unsupported };
    enum class Fault {
        None,
        Unsupported, // a coding this class does not read
        Damaged,     // not a valid stream of its coding, or bytes after its end
        Truncated,   // the body ended before the stream did
        TooLarge,    // the decoded bytes would pass the cap
    };

    // The coding a "content-encoding" value names. Absent, empty and "identity" entries are
    // identity; "x-gzip" is gzip. A list of more than one real coding is Unsupported.
    static Coding codingOf(const QByteArray &contentEncoding);

    // Receives one decoded piece; answers false to stop the decoding (a write failed).
    using Sink = std::function<bool(QByteArrayView)>;

    // `maxDecoded` caps the output of a compressed body (identity bodies are not capped: they
    // cost what they weigh on the wire).
    ContentDecoder(Coding coding, qint64 maxDecoded);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder &) = delete;
    ContentDecoder &operator=(const ContentDecoder &) = delete;

    // Decodes the next bytes of the body. False once the body is refused (see fault()) or the
    // sink stopped; nothing more is decoded afterwards.
    bool feed(QByteArrayView input, const Sink &sink);
    // The body has ended: true when it was whole (a compressed stream reached its end; an empty
    // body counts as whole).
    bool finish();

    Fault fault() const { return m_fault; }
    bool sinkStopped() const { return m_sinkStopped; }
    qint64 decodedBytes() const { return m_decoded; }
    qint64 encodedBytes() const { return m_encoded; }

private:
    bool start(QByteArrayView firstBytes);
    bool inflateSome(QByteArrayView input, const Sink &sink);
    bool fail(Fault fault);

    struct Stream;
    Coding m_coding;
    qint64 m_max;
    qint64 m_decoded = 0;
    qint64 m_encoded = 0;
    Fault m_fault = Fault::None;
    bool m_sinkStopped = false;
    bool m_ended = false;       // the compressed stream (the last gzip member) is complete
    QByteArray m_head;          // deflate: the first bytes, until the wrapping can be told
    std::unique_ptr<Stream> m_stream;
};

} // namespace vorlink
