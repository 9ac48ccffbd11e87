/*
 * Hashes the UTF-8 bytes of a text with MD5 and returns the lower-case hex digest.
 */
#include "digest.h"

#include <QCryptographicHash>

namespace vorlink::digest {

QString Md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace vorlink::digest
