/*
 * Builds talk-server packets, reads their fields and finds packet boundaries in received bytes.
 * make sums the parameter sizes, writes the fixed header and then copies each parameter into its
 * own slot. The readers check bounds with hasBytes first, so a short packet yields 0 or an empty
 * result instead of a read past its end. completedPackageLength reads the length field, and both
 * isCompletedPackage and PacketStream cut packets with it.
 */
#include "talk_protocol.h"

#include <algorithm>

namespace vorlink {

namespace {

// Fills from the last byte backwards, shifting 8 bits each step: size 2 with 0x1234 writes 12 34,
// and bits above size bytes are dropped.
void putInt(char *at, int size, quint64 value)
{
    // Big-endian, low `size` bytes; truncation gives two's complement for negative values.
    for (int i = size - 1; i >= 0; --i) {
        at[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

} // namespace

QByteArray VORSVR_PROTOCOL_PARSER::make(int code, const QList<PROTOCAL_PARAM> &params, std::uint32_t msgid)
{
    qsizetype bodySize = 0;
    // A negative size counts as zero here and when laying out, so the offsets stay consistent with
    // the total.
    for (const PROTOCAL_PARAM &p : params)
        bodySize += std::max(p.size, 0);
    const qsizetype total = bodySize + kHeaderSize;

    QByteArray packet(total, '\0');
    char *out = packet.data();
    // The field excludes itself: a HELLO with two 4-byte parameters is 22 bytes, field 18.
    putInt(out, 4, static_cast<quint64>(total - 4));
    out[4] = static_cast<char>(code & 0xFF);
    out[5] = 0;
    putInt(out + 6, 4, msgid);
    out[10] = 2;
    out[11] = 1;
    out[12] = 0x5B;
    out[13] = 0x5D;

    qsizetype offset = kHeaderSize;
    for (const PROTOCAL_PARAM &p : params) {
        const int size = std::max(p.size, 0);
        char *at = out + offset;
        if (const auto *i = std::get_if<qint64>(&p.value)) {
            // Integers of other sizes keep the zero fill from the constructor.
            if (size == 1 || size == 2 || size == 4)
                putInt(at, size, static_cast<quint64>(*i));
        } else if (const auto *s = std::get_if<QString>(&p.value)) {
            const QByteArray utf8 = s->toUtf8();
            // Copies at most size bytes; a shorter text leaves zero padding.
            std::copy_n(utf8.constData(), std::min<qsizetype>(utf8.size(), size), at);
        } else if (const auto *b = std::get_if<QByteArray>(&p.value)) {
            std::copy_n(b->constData(), std::min<qsizetype>(b->size(), size), at);
        }
        offset += size;
    }
    return packet;
}

int VORSVR_PROTOCOL_PARSER::getByte(QByteArrayView packet, qsizetype offset)
{
    if (!hasBytes(packet, offset, 1))
        return 0;
    return static_cast<std::uint8_t>(packet[offset]);
}

std::uint16_t VORSVR_PROTOCOL_PARSER::getShort(QByteArrayView packet)
{
    if (!hasBytes(packet, kHeaderSize, 2))
        return 0;
    // Bytes 14 and 15 big-endian: 01 02 gives 258.
    return static_cast<std::uint16_t>((getByte(packet, kHeaderSize) << 8) | getByte(packet, kHeaderSize + 1));
}

std::uint32_t VORSVR_PROTOCOL_PARSER::getInt(QByteArrayView packet, qsizetype offset)
{
    if (!hasBytes(packet, offset, 4))
        return 0;
    const auto *p = reinterpret_cast<const std::uint8_t *>(packet.data() + offset);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

QByteArray VORSVR_PROTOCOL_PARSER::getBuffer(QByteArrayView packet, qsizetype offset, qsizetype length)
{
    if (!hasBytes(packet, offset, length))
        return {};
    return packet.sliced(offset, length).toByteArray();
}

QString VORSVR_PROTOCOL_PARSER::getString(QByteArrayView packet, qsizetype offset, qsizetype length)
{
    if (!hasBytes(packet, offset, length))
        return {};
    return QString::fromUtf8(packet.sliced(offset, length));
}

qsizetype VORSVR_PROTOCOL_PARSER::completedPackageLength(QByteArrayView bytes)
{
    if (bytes.size() < kHeaderSize)
        return 0;
    // 64-bit arithmetic: a length field near 2^32 must not wrap into a small packet.
    const qint64 need = qint64(getInt(bytes, 0)) + 4;
    // A field of 18 needs 22 bytes: 21 bytes give 0, 30 give 22 and leave 8 for the next cut.
    return bytes.size() >= need ? qsizetype(need) : 0;
}

COMPLETED_PACKAGE VORSVR_PROTOCOL_PARSER::isCompletedPackage(const QByteArray &bytes)
{
    const qsizetype need = completedPackageLength(bytes);
    // Nothing complete: rest carries all the input so the caller keeps it.
    if (need == 0)
        return {std::nullopt, false, bytes};
    COMPLETED_PACKAGE result{bytes.first(need), true, std::nullopt};
    // rest stays empty when the packet used every byte.
    if (bytes.size() > need)
        result.rest = bytes.sliced(need);
    return result;
}

} // namespace vorlink
