// The talk server's TCP byte stream as the engine reads it: the cutter (one shot and fed in
// arbitrary pieces), the field readers at any offset, and packets built and read back.
//
// Input: the stream bytes, then (taken from the end) the sizes of the pieces it arrives in and a
// description of a packet to build.

#include "fuzz_support.h"

#include "talk_protocol.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace vorlink {

namespace {

using P = VORSVR_PROTOCOL_PARSER;

// The stream cut with isCompletedPackage until nothing whole is left.
QList<QByteArray> cutAll(QByteArray stream, QByteArray *rest)
{
    QList<QByteArray> packets;
    for (;;) {
        const COMPLETED_PACKAGE cut = P::isCompletedPackage(stream);
        if (!cut.complete) {
            FUZZ_CHECK(!cut.packet.has_value());
            FUZZ_CHECK(cut.rest.has_value() && *cut.rest == stream);
            *rest = stream;
            return packets;
        }
        FUZZ_CHECK(cut.packet.has_value());
        const QByteArray &packet = *cut.packet;
        // Never more than it was given, and exactly what the length field says (a length below the
        // header's still moves on by at least the field itself).
        FUZZ_CHECK(packet.size() >= 4 && packet.size() <= stream.size());
        FUZZ_CHECK(qint64(packet.size()) == qint64(P::getInt(packet, 0)) + 4);
        FUZZ_CHECK(stream.startsWith(packet));
        const QByteArray after = cut.rest.value_or(QByteArray());
        FUZZ_CHECK(cut.rest.has_value() == (packet.size() < stream.size()));
        FUZZ_CHECK(packet.size() + after.size() == stream.size() && stream.endsWith(after));
        packets.append(packet);
        stream = after;
    }
}

void checkReaders(QByteArrayView packet, FuzzedDataProvider &in)
{
    for (int i = 0; i < 4 && in.remaining_bytes() > 0; ++i) {
        const auto offset = in.ConsumeIntegralInRange<qsizetype>(-2, packet.size() + 2);
        const auto length = in.ConsumeIntegralInRange<qsizetype>(-2, packet.size() + 2);
        const bool fits = offset >= 0 && length >= 0 && offset + length <= packet.size();
        FUZZ_CHECK(P::hasBytes(packet, offset, length) == fits);
        const QByteArray buffer = P::getBuffer(packet, offset, length);
        FUZZ_CHECK(fits ? buffer == packet.sliced(offset, length) : buffer.isEmpty());
        const QString text = P::getString(packet, offset, length);
        FUZZ_CHECK(fits ? text == QString::fromUtf8(packet.sliced(offset, length)) : text.isEmpty());
        const int byte = P::getByte(packet, offset);
        FUZZ_CHECK(byte >= 0 && byte <= 255);
        FUZZ_CHECK(offset >= 0 && offset < packet.size() ? byte == quint8(packet[offset]) : byte == 0);
        const std::uint32_t word = P::getInt(packet, offset);
        if (!P::hasBytes(packet, offset, 4))
            FUZZ_CHECK(word == 0);
        else
            FUZZ_CHECK(word == (std::uint32_t(P::getByte(packet, offset)) << 24 |
                                std::uint32_t(P::getByte(packet, offset + 1)) << 16 |
                                std::uint32_t(P::getByte(packet, offset + 2)) << 8 |
                                std::uint32_t(P::getByte(packet, offset + 3))));
    }
    const std::uint16_t shortValue = P::getShort(packet);
    FUZZ_CHECK(packet.size() >= 16 ? shortValue == (P::getByte(packet, 14) << 8 | P::getByte(packet, 15)) : shortValue == 0);
}

void checkBuiltPacket(FuzzedDataProvider &in)
{
    const int code = in.ConsumeIntegral<int>();
    const auto msgid = in.ConsumeIntegral<std::uint32_t>();
    QList<PROTOCAL_PARAM> params;
    const int count = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            params.append(PROTOCAL_PARAM::integer(in.PickValueInArray({1, 2, 4}), in.ConsumeIntegral<qint64>(),
                                                  in.ConsumeBool()));
            break;
        case 1:
            params.append(PROTOCAL_PARAM::text(QString::fromStdString(in.ConsumeRandomLengthString(64))));
            break;
        case 2:
            params.append(PROTOCAL_PARAM::bytes(QByteArray::fromStdString(in.ConsumeRandomLengthString(64))));
            break;
        default: {
            // A declared size that differs from the value's: cut or padded.
            PROTOCAL_PARAM p = PROTOCAL_PARAM::bytes(QByteArray::fromStdString(in.ConsumeRandomLengthString(64)));
            p.size = in.ConsumeIntegralInRange(-4, 80);
            params.append(p);
        }
        }
    }
    const QByteArray packet = P::make(code, params, msgid);
    FUZZ_CHECK(packet.size() >= P::kHeaderSize);
    FUZZ_CHECK(qint64(P::getInt(packet, 0)) == packet.size() - 4);
    FUZZ_CHECK(P::getByte(packet, 4) == (code & 0xFF) && P::getByte(packet, 5) == 0);
    FUZZ_CHECK(P::getInt(packet, 6) == msgid);
    FUZZ_CHECK(packet.sliced(10, 4) == QByteArrayView("\x02\x01\x5B\x5D"));
    qsizetype offset = P::kHeaderSize;
    for (const PROTOCAL_PARAM &p : std::as_const(params)) {
        const qsizetype size = std::max(p.size, 0);
        FUZZ_CHECK(P::hasBytes(packet, offset, size));
        const QByteArray field = P::getBuffer(packet, offset, size);
        if (const auto *v = std::get_if<qint64>(&p.value)) {
            const quint64 mask = size == 4 ? 0xFFFFFFFFu : size == 2 ? 0xFFFFu : 0xFFu;
            const quint64 read = size == 4 ? P::getInt(packet, offset)
                                 : size == 2 ? quint64(P::getByte(packet, offset) << 8 | P::getByte(packet, offset + 1))
                                             : quint64(P::getByte(packet, offset));
            FUZZ_CHECK(read == (quint64(*v) & mask));
        } else {
            const QByteArray value = std::holds_alternative<QString>(p.value) ? std::get<QString>(p.value).toUtf8()
                                                                              : std::get<QByteArray>(p.value);
            const QByteArray expected = value.left(size) + QByteArray(std::max<qsizetype>(0, size - value.size()), '\0');
            FUZZ_CHECK(field == expected);
        }
        offset += size;
    }
    FUZZ_CHECK(offset == packet.size());
    // Built packets come back whole from the cutter, two in a row as well.
    QByteArray rest;
    const QList<QByteArray> again = cutAll(packet + packet, &rest);
    FUZZ_CHECK(again.size() == 2 && again[0] == packet && again[1] == packet && rest.isEmpty());
}

} // namespace

namespace fuzz {

QList<QByteArray> seeds()
{
    using PP = PROTOCAL_PARAM;
    const QByteArray login = P::make(PKT_LOGIN, {PP::integer(4, 80000001), PP::integer(4, 7)});
    const QByteArray hello = P::make(PKT_HELLO, {PP::integer(2, 3)});
    const QByteArray start = P::make(PKT_USER_START_SPEAKING, {PP::integer(4, 1001), PP::integer(1, 5), PP::text(QStringLiteral("Alice"))});
    const QByteArray presence = P::make(PKT_USER_PRESENCE, {PP::integer(4, 1001), PP::integer(4, 7), PP::integer(4, 1),
                                                            PP::integer(1, 3), PP::text(QStringLiteral("Bob"))});
    const QByteArray audio = P::make(PKT_USER_AUDIO, {PP::bytes(QByteArray(130, '\x04'))});
    // The trailing bytes are the piece sizes and the packet description (read from the end).
    const QByteArray tail("\x05\x00\x0e\x00\x03\x02\x01\x04\x00\x00\x00\x07\x00\x00\x00\x09", 16);
    return {login + tail, hello + hello + tail, start + presence.left(9) + tail, presence + audio + tail,
            audio + start + hello + tail, QByteArray(20, '\xff') + tail};
}

} // namespace fuzz

} // namespace vorlink

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vorlink;
    FuzzedDataProvider in(data, size);
    // Piece sizes and the packet description come from the end; the stream is the front.
    const int pieces = in.ConsumeIntegralInRange(0, 8);
    QList<qsizetype> cuts;
    for (int i = 0; i < pieces; ++i)
        cuts.append(in.ConsumeIntegralInRange<qsizetype>(0, 300));
    const auto streamSize = in.ConsumeIntegralInRange<qsizetype>(0, qsizetype(in.remaining_bytes()));
    const std::vector<char> streamBytes = in.ConsumeBytes<char>(std::size_t(streamSize));
    const QByteArray stream(streamBytes.data(), qsizetype(streamBytes.size()));

    QByteArray rest;
    const QList<QByteArray> packets = cutAll(stream, &rest);
    FUZZ_CHECK(P::completedPackageLength(rest) == 0);

    // The same stream fed in pieces gives the same packets and keeps the same tail.
    PacketStream cutter;
    QList<QByteArray> fed;
    qsizetype at = 0;
    for (qsizetype i = 0; at < stream.size(); ++i) {
        const qsizetype n = i < cuts.size() ? std::min(cuts[i], stream.size() - at) : stream.size() - at;
        cutter.feed(QByteArrayView(stream).sliced(at, n), [&](QByteArrayView packet) {
            fed.append(packet.toByteArray());
        });
        at += n;
    }
    FUZZ_CHECK(fed == packets);
    FUZZ_CHECK(cutter.pending() == rest);

    for (const QByteArray &packet : packets)
        checkReaders(packet, in);
    checkReaders(rest, in);
    checkBuiltPacket(in);
    return 0;
}
