#pragma once
// The talk-server packet format: builder, field readers and the cutter of the TCP byte stream.
//
// Every packet, on TCP and UDP alike, is a 14-byte header followed by a body:
//   0  length (4, big-endian)   number of bytes after this field (total - 4)
//   4  code (1)                 5  status (1, 0 = success in answers)
//   6  msgid (4, big-endian)    10 the constant bytes 02 01 5B 5D
// The body is the parameters back to back, without tags, separators or alignment.
//
// Thread: everything here is stateless or owned by one caller; any thread. Used by the engine
// worker and by the simulated talk server.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace vorlink {

// Command codes of the talk protocol.
enum PKT_CODE : std::uint8_t {
    PKT_LOGIN = 1,
    PKT_HELLO = 2,
    PKT_REQ_MIC = 3,
    PKT_RLS_MIC = 4,
    PKT_VOICE = 5,
    PKT_USER_START_SPEAKING = 6,
    PKT_USER_AUDIO = 7,
    PKT_USER_STOP_SPEAKING = 8,
    PKT_REQ_P2P = 9,
    PKT_P2P_MODE_ENTER = 10,
    PKT_REQ_EXIT_P2P = 11,
    PKT_P2P_MODE_EXIT = 12,
    PKT_USER_PRESENCE = 20,
    PKT_REQ_ENTER_GB_MODE = 37,
    PKT_REQ_EXIT_GB_MODE = 38,
    PKT_GB_MODE_ENTER = 39,
    PKT_GB_MODE_EXIT = 40,
};

// One body parameter: `size` bytes holding an integer, a text or raw bytes.
struct PROTOCAL_PARAM {
    using Value = std::variant<std::monostate, qint64, QString, QByteArray>;

    int size = 0;
    Value value;
    bool isSigned = false;

    // An integer written into its low `size` bytes, big-endian; sizes other than 1, 2 and 4 are
    // written as zeros. The encoding does not depend on isSigned (truncation already gives two's
    // complement); it only says what the value means.
    static PROTOCAL_PARAM integer(int size, qint64 value, bool isSigned = false)
    {
        return {size, Value(value), isSigned};
    }
    // A text as UTF-8, its size being the UTF-8 byte length.
    static PROTOCAL_PARAM text(const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        return {static_cast<int>(utf8.size()), Value(value), false};
    }
    // Raw bytes, their size being the array's length.
    static PROTOCAL_PARAM bytes(const QByteArray &value)
    {
        return {static_cast<int>(value.size()), Value(value), false};
    }
};

// The result of cutting the front packet off a TCP byte stream.
struct COMPLETED_PACKAGE {
    std::optional<QByteArray> packet; // the first whole packet, if there is one
    bool complete = false;
    std::optional<QByteArray> rest; // the bytes to keep; none when nothing is left
};

class VORSVR_PROTOCOL_PARSER {
public:
    static constexpr int kHeaderSize = 14;

    // Builds one packet of 14 + sum(size) bytes. A parameter always occupies exactly its
    // `size` bytes: a longer value is cut, a shorter one padded with zeros.
    static QByteArray make(int code, const QList<PROTOCAL_PARAM> &params, std::uint32_t msgid = 0);

    // Readers. The caller makes sure the packet is long enough (see hasBytes); out of range
    // reads return 0 or an empty result rather than reading past the packet.
    static int getByte(QByteArrayView packet, qsizetype offset);
    static std::uint16_t getShort(QByteArrayView packet); // at offset 14
    static std::uint32_t getInt(QByteArrayView packet, qsizetype offset);
    static QByteArray getBuffer(QByteArrayView packet, qsizetype offset, qsizetype length);
    static QString getString(QByteArrayView packet, qsizetype offset, qsizetype length);
    static bool hasBytes(QByteArrayView packet, qsizetype offset, qsizetype length)
    {
        return offset >= 0 && length >= 0 && packet.size() - offset >= length;
    }

    // Cuts the first packet off `bytes` (copies packet and rest).
    static COMPLETED_PACKAGE isCompletedPackage(const QByteArray &bytes);

    // The length of the whole packet at the front of `bytes`, or 0 while it is incomplete.
    static qsizetype completedPackageLength(QByteArrayView bytes);
};

// Cuts a TCP byte stream into packets. Each read costs time linear in its size: packets are
// handed out as views into the read (or into the kept bytes) without copying the remainder per
// packet, and the partial tail is kept once per read.
// Thread: owned by one thread. onPacket must not call feed() or reset() on the same stream.
class PacketStream {
public:
    template<typename OnPacket> void feed(QByteArrayView data, OnPacket &&onPacket)
    {
        if (m_pending.isEmpty()) {
            const qsizetype used = cut(data, onPacket);
            if (used < data.size())
                m_pending = data.sliced(used).toByteArray();
            return;
        }
        m_pending.append(data);
        const qsizetype used = cut(QByteArrayView(m_pending), onPacket);
        if (used == m_pending.size())
            m_pending.clear();
        else if (used > 0)
            m_pending.remove(0, used);
    }

    void reset() { m_pending = QByteArray(); }
    const QByteArray &pending() const { return m_pending; }

private:
    template<typename OnPacket> static qsizetype cut(QByteArrayView bytes, OnPacket &onPacket)
    {
        qsizetype offset = 0;
        for (;;) {
            const qsizetype length = VORSVR_PROTOCOL_PARSER::completedPackageLength(bytes.sliced(offset));
            if (length == 0)
                return offset;
            onPacket(bytes.sliced(offset, length));
            offset += length;
        }
    }

    QByteArray m_pending;
};

} // namespace vorlink
