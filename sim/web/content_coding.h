#pragma once
// The content codings the simulated service can put on the files it serves (GPS logs,
// recordings and the recording size check), so that the console's decoding is exercised by
// real compressed answers. A coding is applied only when the request's "accept-encoding" allows it.
// Thread: any.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorlink::sim {

enum class FileCoding { Identity, Gzip, Deflate };

// "identity", "gzip" or "deflate"; nullopt for anything else.
std::optional<FileCoding> fileCodingFromName(const QString &name);
// The token of the coding as it goes into "content-encoding" (empty for identity).
QByteArray fileCodingToken(FileCoding coding);

// True when an "accept-encoding" value admits the token: named with a q above 0, or "*" with a
// q above 0 and the token not refused by name. An absent header (nullopt) admits every coding.
bool acceptsCoding(const std::optional<QByteArray> &acceptEncoding, const QByteArray &token);

// The body in the coding: gzip (RFC 1952) or deflate as the zlib format (RFC 1950).
QByteArray encodeBody(const QByteArray &body, FileCoding coding);

} // namespace vorlink::sim
