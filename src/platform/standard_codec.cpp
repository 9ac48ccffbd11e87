/*
 * Encodes StdValue trees into the tagged byte format and decodes them again, and builds and parses
 * method calls and replies on top of that. encodeValue appends recursively to a caller's buffer;
 * the Reader walks a borrowed buffer with a position, checks every length against the bytes left,
 * and keeps only the first error with its offset. decode and the method decoders require their
 * values to consume the whole buffer. StdValue::find and toDebugString, declared with StdValue,
 * are defined here too.
 */
#include "standard_codec.h"

#include <cstring>
#include <limits>
#include <sstream>

namespace vorlink {

namespace {

// Tag numbers are part of the byte format; the numbers missing from this list are refused by the
// Reader as unknown tags.
enum Tag : std::uint8_t {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt32 = 3,
    TagInt64 = 4,
    TagDouble = 6,
    TagString = 7,
    TagBytes = 8,
    TagList = 12,
    TagMap = 13,
};

// The value's bits are copied through memcpy, so a double keeps its bit pattern with no numeric
// conversion, and sizeof(T) bytes are appended from the lowest 8 bits of u upward; on a
// little-endian host the int32 0x01020304 becomes 04 03 02 01.
template<typename T>
void putLittleEndian(StdBytes &out, T value)
{
    std::uint64_t u = 0;
    std::memcpy(&u, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Writes the size as LEB128, lowest 7 bits first with the high bit marking that more bytes follow;
// 300 becomes AC 02, and the do-while makes a size of 0 one byte 00.
void putSize(StdBytes &out, std::size_t size)
{
    std::uint32_t v = static_cast<std::uint32_t>(size);
    do {
        std::uint8_t b = v & 0x7F;
        v >>= 7;
        if (v)
            b |= 0x80;
        out.push_back(b);
    } while (v);
}

// Containers write their count first and then each element in stored order, a map entry as its key
// followed by its value, so the reader can rebuild them without lookahead.
void encodeValue(const StdValue &value, StdBytes &out)
{
    switch (value.type()) {
    case StdValue::Type::Null:
        out.push_back(TagNull);
        break;
    case StdValue::Type::Bool:
        out.push_back(value.get<bool>() ? TagTrue : TagFalse);
        break;
    case StdValue::Type::Int32:
        out.push_back(TagInt32);
        putLittleEndian(out, value.get<std::int32_t>());
        break;
    case StdValue::Type::Int64:
        out.push_back(TagInt64);
        putLittleEndian(out, value.get<std::int64_t>());
        break;
    case StdValue::Type::Double:
        out.push_back(TagDouble);
        putLittleEndian(out, value.get<double>());
        break;
    case StdValue::Type::String: {
        const auto &s = value.get<std::string>();
        out.push_back(TagString);
        // The size is the byte count of the UTF-8 text, not its character count.
        putSize(out, s.size());
        out.insert(out.end(), s.begin(), s.end());
        break;
    }
    case StdValue::Type::Bytes: {
        const auto &b = value.get<StdBytes>();
        out.push_back(TagBytes);
        putSize(out, b.size());
        out.insert(out.end(), b.begin(), b.end());
        break;
    }
    case StdValue::Type::List: {
        const auto &l = value.get<StdList>();
        out.push_back(TagList);
        putSize(out, l.size());
        for (const auto &item : l)
            encodeValue(item, out);
        break;
    }
    case StdValue::Type::Map: {
        const auto &m = value.get<StdMap>();
        out.push_back(TagMap);
        putSize(out, m.size());
        for (const auto &[k, v] : m) {
            encodeValue(k, out);
            encodeValue(v, out);
        }
        break;
    }
    }
}

// Reads from a buffer it does not own, so the caller's bytes must outlive it; m_pos only moves
// forward past what has been read successfully.
class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t offset() const { return m_pos; }
    bool atEnd() const { return m_pos == m_size; }
    std::size_t remaining() const { return m_size - m_pos; }
    const std::string &error() const { return m_error; }
    bool failed() const { return !m_error.empty(); }

    // Only the first error is kept, so outer callers that fail afterwards cannot overwrite the
    // innermost cause and its offset; it always returns false so callers can write return
    // fail(...).
    bool fail(const std::string &what)
    {
        if (m_error.empty())
            m_error = what + " at offset " + std::to_string(m_pos);
        return false;
    }

    bool readByte(std::uint8_t &b)
    {
        if (m_pos >= m_size)
            return fail("unexpected end of data");
        b = m_data[m_pos++];
        return true;
    }

    // Checks the remaining length before touching any byte, then assembles the number with the
    // first byte as its lowest 8 bits, mirroring putLittleEndian.
    template<typename T>
    bool readLittleEndian(T &value)
    {
        if (remaining() < sizeof(T))
            return fail("truncated number");
        std::uint64_t u = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            u |= static_cast<std::uint64_t>(m_data[m_pos + i]) << (8 * i);
        m_pos += sizeof(T);
        std::memcpy(&value, &u, sizeof(T));
        return true;
    }

    // Accepts at most 5 groups (35 bits) and then refuses anything above 2^32 - 1; AC 02 decodes
    // as 0x2C | (2 << 7) = 300, and a fifth byte that still has its high bit set is an error.
    bool readSize(std::size_t &size)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 5; ++i) {
            std::uint8_t b = 0;
            if (!readByte(b))
                return false;
            v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) {
                if (v > std::numeric_limits<std::uint32_t>::max())
                    return fail("size too large");
                size = static_cast<std::size_t>(v);
                return true;
            }
        }
        return fail("size longer than 5 bytes");
    }

    // Hands back a pointer into the buffer instead of copying; comparing n with remaining() before
    // advancing keeps m_pos from passing the end.
    bool readBytes(std::size_t n, const std::uint8_t *&start)
    {
        if (remaining() < n)
            return fail("truncated content");
        start = m_data + m_pos;
        m_pos += n;
        return true;
    }

    // depth counts the lists and maps enclosing this value, starting at 0 for the top level, and
    // only containers check it, so scalars are accepted at any depth.
    bool readValue(StdValue &out, int depth)
    {
        std::uint8_t tag = 0;
        if (!readByte(tag))
            return false;
        switch (tag) {
        case TagNull:
            out = StdValue();
            return true;
        case TagTrue:
            out = StdValue(true);
            return true;
        case TagFalse:
            out = StdValue(false);
            return true;
        case TagInt32: {
            std::int32_t v = 0;
            if (!readLittleEndian(v))
                return false;
            out = StdValue(v);
            return true;
        }
        case TagInt64: {
            std::int64_t v = 0;
            if (!readLittleEndian(v))
                return false;
            out = StdValue(v);
            return true;
        }
        case TagDouble: {
            double v = 0;
            if (!readLittleEndian(v))
                return false;
            out = StdValue(v);
            return true;
        }
        case TagString:
        case TagBytes: {
            std::size_t n = 0;
            const std::uint8_t *start = nullptr;
            if (!readSize(n) || !readBytes(n, start))
                return false;
            if (tag == TagString)
                out = StdValue(std::string(reinterpret_cast<const char *>(start), n));
            else
                out = StdValue(StdBytes(start, start + n));
            return true;
        }
        case TagList:
        case TagMap: {
            // With kMaxDepth 64, containers at depths 0 through 63 are read, so 64 nested levels
            // pass and a 65th is refused.
            if (depth >= kMaxDepth)
                return fail("nesting too deep");
            std::size_t n = 0;
            if (!readSize(n))
                return false;
            // Every element takes at least one byte (two for a map entry): a count the rest
            // of the message cannot hold is refused before anything is allocated for it.
            const std::size_t minBytes = tag == TagMap ? 2 : 1;
            // For example, a map claiming 5 entries with 9 bytes left fails because 9 / 2 = 4 is
            // less than 5.
            if (n > remaining() / minBytes)
                return fail("count larger than the data");
            if (tag == TagList) {
                StdList list;
                list.reserve(n);
                for (std::size_t i = 0; i < n; ++i) {
                    StdValue item;
                    if (!readValue(item, depth + 1))
                        return false;
                    list.push_back(std::move(item));
                }
                out = StdValue(std::move(list));
            } else {
                StdMap map;
                map.reserve(n);
                for (std::size_t i = 0; i < n; ++i) {
                    StdValue k, v;
                    if (!readValue(k, depth + 1) || !readValue(v, depth + 1))
                        return false;
                    map.emplace_back(std::move(k), std::move(v));
                }
                out = StdValue(std::move(map));
            }
            return true;
        }
        default:
            // Steps back so that the reported offset is that of the unknown tag byte itself, not
            // the byte after it.
            m_pos--;
            return fail("unknown type tag " + std::to_string(tag));
        }
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::string m_error;
};

} // namespace

// Scans the entries in order, skipping keys that are not strings; with duplicate keys the first
// match is returned.
const StdValue *StdValue::find(const std::string &key) const
{
    const auto *m = getIf<StdMap>();
    if (!m)
        return nullptr;
    for (const auto &[k, v] : *m) {
        if (const auto *s = k.getIf<std::string>(); s && *s == key)
            return &v;
    }
    return nullptr;
}

// Int64 and double carry the suffixes "i64" and "d" so that they read differently from int32;
// strings are printed between quotes without escaping.
std::string toDebugString(const StdValue &value)
{
    std::ostringstream os;
    switch (value.type()) {
    case StdValue::Type::Null:
        os << "null";
        break;
    case StdValue::Type::Bool:
        os << (value.get<bool>() ? "true" : "false");
        break;
    case StdValue::Type::Int32:
        os << value.get<std::int32_t>();
        break;
    case StdValue::Type::Int64:
        os << value.get<std::int64_t>() << "i64";
        break;
    case StdValue::Type::Double:
        os << value.get<double>() << 'd';
        break;
    case StdValue::Type::String:
        os << '"' << value.get<std::string>() << '"';
        break;
    case StdValue::Type::Bytes: {
        static const char hex[] = "0123456789abcdef";
        os << "b\"";
        const auto &b = value.get<StdBytes>();
        // Only the first 64 bytes are printed as hex; 100 bytes give 128 hex digits followed by
        // "...(100 bytes)".
        for (std::size_t i = 0; i < b.size() && i < 64; ++i)
            os << hex[b[i] >> 4] << hex[b[i] & 15];
        if (b.size() > 64)
            os << "...(" << b.size() << " bytes)";
        os << '"';
        break;
    }
    case StdValue::Type::List: {
        os << '[';
        bool first = true;
        for (const auto &item : value.get<StdList>()) {
            os << (first ? "" : ", ") << toDebugString(item);
            first = false;
        }
        os << ']';
        break;
    }
    case StdValue::Type::Map: {
        os << '{';
        bool first = true;
        for (const auto &[k, v] : value.get<StdMap>()) {
            os << (first ? "" : ", ") << toDebugString(k) << ": " << toDebugString(v);
            first = false;
        }
        os << '}';
        break;
    }
    }
    return os.str();
}

namespace StandardMessageCodec {

// Appends to out without clearing it, so several values can be written one after another into one
// buffer.
void encodeTo(const StdValue &value, StdBytes &out)
{
    encodeValue(value, out);
}

StdBytes encode(const StdValue &value)
{
    StdBytes out;
    encodeValue(value, out);
    return out;
}

// Exactly one value must use every byte; an error message ends with the offset where reading
// stopped.
DecodeResult decode(const std::uint8_t *data, std::size_t size)
{
    Reader r(data, size);
    StdValue v;
    if (!r.readValue(v, 0))
        return {std::nullopt, r.error()};
    if (!r.atEnd()) {
        // The offset reported is that of the first byte left over.
        r.fail("trailing bytes after the value");
        return {std::nullopt, r.error()};
    }
    return {std::move(v), {}};
}

} // namespace StandardMessageCodec

namespace StandardMethodCodec {

// A call is the method name as a string value followed by the arguments value, with no leading
// kind byte.
StdBytes encodeMethodCall(const MethodCall &call)
{
    StdBytes out;
    encodeValue(StdValue(call.method), out);
    encodeValue(call.arguments, out);
    return out;
}

// The name's type is checked only after both values and the end of data have been read, so
// byte-level errors are reported before "method name is not a string".
std::optional<MethodCall> decodeMethodCall(const std::uint8_t *data, std::size_t size, std::string *error)
{
    Reader r(data, size);
    StdValue name, args;
    if (!r.readValue(name, 0) || !r.readValue(args, 0)) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    if (!r.atEnd()) {
        r.fail("trailing bytes after the call");
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    if (!name.is<std::string>()) {
        if (error)
            *error = "method name is not a string";
        return std::nullopt;
    }
    return MethodCall{name.get<std::string>(), std::move(args)};
}

StdBytes encodeSuccess(const StdValue &result)
{
    // The braces make a one-byte buffer holding 0, the success marker, not an empty buffer;
    // encodeSuccess(true) gives 00 01.
    StdBytes out{0};
    encodeValue(result, out);
    return out;
}

StdBytes encodeError(const std::string &code, const std::string &message, const StdValue &details)
{
    // Starts with the byte 1 that marks an error reply.
    StdBytes out{1};
    encodeValue(StdValue(code), out);
    // An empty message is written as null, and decodeResponse turns null back into an empty
    // string, so the two are not told apart.
    encodeValue(message.empty() ? StdValue() : StdValue(message), out);
    encodeValue(details, out);
    return out;
}

StdBytes encodeResponse(const MethodResponse &response)
{
    switch (response.kind) {
    case MethodResponse::Kind::Success:
        return encodeSuccess(response.result);
    case MethodResponse::Kind::Error:
        return encodeError(response.errorCode, response.errorMessage, response.errorDetails);
    case MethodResponse::Kind::NotImplemented:
        break;
    }
    // NotImplemented becomes the empty message.
    return encodeNotImplemented();
}

// The Reader starts after the kind byte, so offsets in its error messages count from the byte
// following it.
MethodResponse decodeResponse(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return MethodResponse::notImplemented();
    Reader r(data + 1, size - 1);
    if (data[0] == 0) {
        StdValue v;
        if (r.readValue(v, 0) && r.atEnd())
            return MethodResponse::success(std::move(v));
    } else if (data[0] == 1) {
        StdValue code, message, details;
        if (r.readValue(code, 0) && r.readValue(message, 0) && r.readValue(details, 0) && r.atEnd()
            && code.is<std::string>() && (message.isNull() || message.is<std::string>())) {
            return MethodResponse::error(code.get<std::string>(),
                                         message.isNull() ? std::string() : message.get<std::string>(),
                                         std::move(details));
        }
    } else {
        // For example, a first byte of 2 gives "unknown reply kind 2".
        return MethodResponse::error("malformed-reply", "unknown reply kind " + std::to_string(data[0]));
    }
    // Trailing bytes or a code or message of the wrong type leave the Reader without an error, and
    // those cases get the generic "malformed reply".
    return MethodResponse::error("malformed-reply", r.failed() ? r.error() : std::string("malformed reply"));
}

} // namespace StandardMethodCodec

} // namespace vorlink
