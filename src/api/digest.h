#pragma once
// The digests the web API sends in place of passwords. Pure functions; any thread.

#include <QString>

namespace vorlink::digest {

// 32 lower-case hex digits of the MD5 of the UTF-8 bytes.
QString Md5(const QString &text);

} // namespace vorlink::digest
