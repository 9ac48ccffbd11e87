#pragma once
// A value that crosses a channel between the host and a plug-in. Plain C++ (no Qt), so that a
// plug-in built apart from the host can use it without sharing any object with the host.
// Thread: a value is an ordinary copyable object; any thread may use its own copies.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vorlink {

class StdValue;
using StdBytes = std::vector<std::uint8_t>;
using StdList = std::vector<StdValue>;
// A map keeps its entries in insertion order; keys may be any value.
using StdMap = std::vector<std::pair<StdValue, StdValue>>;

class StdValue {
public:
    enum class Type { Null, Bool, Int32, Int64, Double, String, Bytes, List, Map };
    using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                                 StdBytes, StdList, StdMap>;

    StdValue() = default;
    StdValue(std::nullptr_t) {}
    StdValue(bool b) : m_v(b) {}
    StdValue(std::int32_t i) : m_v(i) {}
    StdValue(std::int64_t i) : m_v(i) {}
    StdValue(double d) : m_v(d) {}
    StdValue(std::string s) : m_v(std::move(s)) {}
    StdValue(const char *s) : m_v(std::string(s)) {}
    StdValue(StdBytes b) : m_v(std::move(b)) {}
    StdValue(StdList l) : m_v(std::move(l)) {}
    StdValue(StdMap m) : m_v(std::move(m)) {}

    Type type() const { return static_cast<Type>(m_v.index()); }
    bool isNull() const { return type() == Type::Null; }

    template<typename T> bool is() const { return std::holds_alternative<T>(m_v); }
    template<typename T> const T &get() const { return std::get<T>(m_v); }
    template<typename T> T &get() { return std::get<T>(m_v); }
    template<typename T> const T *getIf() const { return std::get_if<T>(&m_v); }

    const Variant &variant() const { return m_v; }

    // Looks a text key up in a map value; nullptr when this is not a map or the key is absent.
    const StdValue *find(const std::string &key) const;

    friend bool operator==(const StdValue &a, const StdValue &b) { return a.m_v == b.m_v; }

private:
    Variant m_v;
};

// A readable rendering for diagnostics and test failures, e.g. {"a": [1, 2i64, b"0102"]}.
std::string toDebugString(const StdValue &value);

} // namespace vorlink
