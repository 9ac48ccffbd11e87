/*
 * Maps coding names and header tokens to FileCoding, decides from an accept-encoding value whether
 * a coding may be used, and compresses a whole body with zlib in one call. acceptsCoding reads
 * each element's q parameter through qualityOf. The file replies in web_api call acceptsCoding
 * before encodeBody.
 */
#include "content_coding.h"

#include <QList>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

// Matching is exact and case-sensitive, so "GZIP" gives nullopt.
std::optional<FileCoding> fileCodingFromName(const QString &name)
{
    if (name == u"identity"_s)
        return FileCoding::Identity;
    if (name == u"gzip"_s)
        return FileCoding::Gzip;
    if (name == u"deflate"_s)
        return FileCoding::Deflate;
    return std::nullopt;
}

QByteArray fileCodingToken(FileCoding coding)
{
    switch (coding) {
    case FileCoding::Gzip: return "gzip";
    case FileCoding::Deflate: return "deflate";
    case FileCoding::Identity: break;
    }
    // Identity yields an empty token, which handleFile reads as "send no content-encoding header".
    return {};
}

namespace {

// The q value of one list element ("gzip;q=0.5"), 1 when none is given.
double qualityOf(const QByteArray &element)
{
    const QList<QByteArray> params = element.split(';');
    // Index 0 is the coding itself, so the scan starts at the first parameter, and the first "q="
    // found decides.
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QByteArray p = params.at(i).trimmed().toLower();
        if (p.startsWith("q=")) {
            bool ok = false;
            const double q = p.mid(2).toDouble(&ok);
            // An unparsable value such as "q=x" counts as 0, which refuses the coding.
            return ok ? q : 0;
        }
    }
    return 1;
}

} // namespace

bool acceptsCoding(const std::optional<QByteArray> &acceptEncoding, const QByteArray &token)
{
    if (!acceptEncoding)
        return true;
    std::optional<double> named, star;
    // If the token is named twice, the later element wins: "gzip;q=1, gzip;q=0" refuses gzip.
    for (const QByteArray &element : acceptEncoding->split(',')) {
        const QByteArray coding = element.split(';').value(0).trimmed().toLower();
        if (coding == token)
            named = qualityOf(element);
        else if (coding == "*")
            star = qualityOf(element);
    }
    // A named entry overrides "*": "*, gzip;q=0" refuses gzip, while "*;q=0.5" on its own admits
    // it.
    if (named)
        return *named > 0;
    return star && *star > 0;
}

QByteArray encodeBody(const QByteArray &body, FileCoding coding)
{
    if (coding == FileCoding::Identity)
        return body;
    z_stream z{};
    // 15 window bits give the zlib format; 16 more give gzip.
    const int windowBits = coding == FileCoding::Gzip ? MAX_WBITS + 16 : MAX_WBITS;
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can complete the
    // stream; afterwards the buffer is cut to total_out.
    QByteArray out(qsizetype(deflateBound(&z, uLong(body.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    // Any result other than Z_STREAM_END yields an empty array, which the caller can tell from a
    // compressed empty body only by checking the input.
    return rc == Z_STREAM_END ? out : QByteArray();
}

} // namespace vorlink::sim
