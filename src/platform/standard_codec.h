#pragma once
// The standard message codec and the standard method codec shared by the host and its plug-ins.
// Plain C++ (no Qt). Every function is pure and may be called from any thread.
//
// Byte format of a value (all multi-byte numbers little-endian):
//
//   value  := tag payload
//   tag 0  null           no payload
//   tag 1  true           no payload
//   tag 2  false          no payload
//   tag 3  int32          4 bytes, two's complement
//   tag 4  int64          8 bytes, two's complement
//   tag 6  double         8 bytes, IEEE 754 binary64
//   tag 7  string         size, then that many bytes of UTF-8
//   tag 8  byte array     size, then that many bytes
//   tag 12 list           size, then that many values
//   tag 13 map            size, then that many (key value, value value) pairs, in order
//
//   size   := unsigned LEB128: 7 bits per byte, low group first, high bit set on every byte
//             but the last; at most 5 bytes and at most 2^32 - 1.
//
// A message holds exactly one value; trailing bytes make it malformed. Nesting deeper than
// kMaxDepth lists or maps is refused so that hostile input cannot exhaust the stack.
//
// Method codec:
//   call            := value(string method name) value(arguments)
//   success reply   := byte 0, value(result)
//   error reply     := byte 1, value(string code), value(string message or null), value(details)
//   not implemented := the empty message (zero bytes)

#include "std_value.h"

#include <optional>
#include <string>

namespace vorlink {

inline constexpr int kMaxDepth = 64;

struct DecodeResult {
    std::optional<StdValue> value; // set on success
    std::string error;             // set on failure: what was wrong and at which offset
    bool ok() const { return value.has_value(); }
};

namespace StandardMessageCodec {
StdBytes encode(const StdValue &value);
void encodeTo(const StdValue &value, StdBytes &out);
DecodeResult decode(const std::uint8_t *data, std::size_t size);
inline DecodeResult decode(const StdBytes &bytes) { return decode(bytes.data(), bytes.size()); }
} // namespace StandardMessageCodec

struct MethodCall {
    std::string method;
    StdValue arguments;
};

struct MethodResponse {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    StdValue result;           // Success
    std::string errorCode;     // Error
    std::string errorMessage;  // Error (empty when the peer sent none)
    StdValue errorDetails;     // Error

    static MethodResponse success(StdValue v) { return {Kind::Success, std::move(v), {}, {}, {}}; }
    static MethodResponse error(std::string code, std::string message = {}, StdValue details = {})
    {
        return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodResponse notImplemented() { return {}; }
    bool isSuccess() const { return kind == Kind::Success; }
};

namespace StandardMethodCodec {
StdBytes encodeMethodCall(const MethodCall &call);
// nullopt when the bytes are not a well-formed call; `error` (if given) says why.
std::optional<MethodCall> decodeMethodCall(const std::uint8_t *data, std::size_t size, std::string *error = nullptr);
StdBytes encodeSuccess(const StdValue &result);
StdBytes encodeError(const std::string &code, const std::string &message, const StdValue &details = {});
inline StdBytes encodeNotImplemented() { return {}; }
StdBytes encodeResponse(const MethodResponse &response);
// A malformed reply becomes an Error response with the code "malformed-reply".
MethodResponse decodeResponse(const std::uint8_t *data, std::size_t size);
} // namespace StandardMethodCodec

} // namespace vorlink
