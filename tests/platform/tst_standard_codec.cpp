/*
 * Exercises the standard message codec and the method codec built on it: values of every kind must
 * decode back to equal values, a few must encode to exact bytes, and malformed, truncated, random
 * or mutated input must be refused with an error, never crash. StandardMessageCodec reports
 * through DecodeResult's ok() and error, decodeMethodCall through an optional and an error string,
 * and decodeResponse by returning an Error response coded "malformed-reply". Each data-driven slot
 * reads the columns of its _data function through QFETCH.
 */
#include "standard_codec.h"

#include <QRandomGenerator>
#include <QTest>

#include <limits>

using namespace vorlink;

// Registers StdValue with the meta-type system, so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(vorlink::StdValue)

namespace {

// Wraps an int32 1 in depth single-element lists, each holding the one before; depth 2 gives
// [[1]].
StdValue deepList(int depth)
{
    StdValue v = StdValue(std::int32_t(1));
    for (int i = 0; i < depth; ++i)
        v = StdValue(StdList{v});
    return v;
}

// Gives lowercase hex pairs joined by spaces, the form the expected strings in knownBytes_data
// use, e.g. {0x03, 0xfe} becomes "03 fe".
QByteArray hex(const StdBytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())).toHex(' ');
}

} // namespace

class TestStandardCodec : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void knownBytes_data();
    void knownBytes();
    void sizesUseLeb128();
    void malformed_data();
    void malformed();
    void everyTruncationFails();
    void randomBytesNeverCrash();
    void methodCallRoundTrip();
    void methodResponses_data();
    void methodResponses();
    void malformedReplies_data();
    void malformedReplies();
};

void TestStandardCodec::roundTrip_data()
{
    QTest::addColumn<StdValue>("value");
    const std::string big(100000, 'x');
    // The uint8_t cast keeps only the low 8 bits of i * 7, so byte 37 holds 259 mod 256 = 3.
    StdBytes bigBytes(70000);
    for (std::size_t i = 0; i < bigBytes.size(); ++i)
        bigBytes[i] = std::uint8_t(i * 7);
    StdList longList;
    for (int i = 0; i < 1000; ++i)
        longList.emplace_back(std::int32_t(i));

    QTest::newRow("null") << StdValue();
    QTest::newRow("true") << StdValue(true);
    QTest::newRow("false") << StdValue(false);
    QTest::newRow("int32 zero") << StdValue(std::int32_t(0));
    QTest::newRow("int32 min") << StdValue(std::numeric_limits<std::int32_t>::min());
    QTest::newRow("int32 max") << StdValue(std::numeric_limits<std::int32_t>::max());
    QTest::newRow("int64 min") << StdValue(std::numeric_limits<std::int64_t>::min());
    QTest::newRow("int64 max") << StdValue(std::numeric_limits<std::int64_t>::max());
    QTest::newRow("int64 small") << StdValue(std::int64_t(-1));
    QTest::newRow("double") << StdValue(3.141592653589793);
    QTest::newRow("double negative zero") << StdValue(-0.0);
    QTest::newRow("double infinity") << StdValue(std::numeric_limits<double>::infinity());
    QTest::newRow("empty string") << StdValue(std::string());
    QTest::newRow("utf8 string") << StdValue("沃灵通 push-to-talk ✓");
    QTest::newRow("string with NUL") << StdValue(std::string("a\0b", 3));
    // 127 is the largest size that fits one LEB128 byte; 128 needs two (0x80 0x01), so these two
    // rows straddle that boundary.
    QTest::newRow("127-byte string") << StdValue(std::string(127, 'a'));
    QTest::newRow("128-byte string") << StdValue(std::string(128, 'a'));
    QTest::newRow("large string") << StdValue(big);
    QTest::newRow("empty bytes") << StdValue(StdBytes{});
    QTest::newRow("320 bytes") << StdValue(StdBytes(320, 0xAB));
    QTest::newRow("large bytes") << StdValue(bigBytes);
    QTest::newRow("empty list") << StdValue(StdList{});
    QTest::newRow("mixed list") << StdValue(StdList{StdValue(), true, std::int32_t(5), std::int64_t(6), 7.5, "x", StdBytes{1, 2}});
    QTest::newRow("long list") << StdValue(longList);
    QTest::newRow("empty map") << StdValue(StdMap{});
    QTest::newRow("map keeps order") << StdValue(StdMap{{"b", std::int32_t(1)}, {"a", std::int32_t(2)}});
    QTest::newRow("map with non-string keys")
        << StdValue(StdMap{{std::int32_t(1), "one"}, {StdValue(), StdList{}}, {StdBytes{9}, 1.0}});
    QTest::newRow("nested")
        << StdValue(StdMap{{"list", StdList{StdMap{{"k", StdList{StdList{}, StdMap{}}}}}}, {"n", StdValue()}});
    // Exactly kMaxDepth levels must decode; the "nesting too deep" row in malformed_data uses one
    // level more, so the two rows pin the limit from both sides.
    QTest::newRow("deep but allowed") << deepList(kMaxDepth);
}

void TestStandardCodec::roundTrip()
{
    QFETCH(StdValue, value);
    const StdBytes bytes = StandardMessageCodec::encode(value);
    const DecodeResult decoded = StandardMessageCodec::decode(bytes);
    QVERIFY2(decoded.ok(), decoded.error.c_str());
    // On failure, prints at most the first 200 characters of the decoded value's debug form.
    QVERIFY2(*decoded.value == value, toDebugString(*decoded.value).substr(0, 200).c_str());
}

void TestStandardCodec::knownBytes_data()
{
    QTest::addColumn<StdValue>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("null") << StdValue() << QByteArray("00");
    QTest::newRow("true") << StdValue(true) << QByteArray("01");
    QTest::newRow("false") << StdValue(false) << QByteArray("02");
    // An int32 is its four two's-complement bytes, least significant first, right after the tag,
    // with no padding.
    QTest::newRow("int32 -2") << StdValue(std::int32_t(-2)) << QByteArray("03 fe ff ff ff");
    QTest::newRow("int64 1") << StdValue(std::int64_t(1)) << QByteArray("04 01 00 00 00 00 00 00 00");
    // The double's eight IEEE 754 bytes, least significant first, follow the tag directly.
    QTest::newRow("double 1.0") << StdValue(1.0) << QByteArray("06 00 00 00 00 00 00 f0 3f");
    // Tag, then a one-byte size of 2, then the two bytes of the string.
    QTest::newRow("string hi") << StdValue("hi") << QByteArray("07 02 68 69");
    // List tag, count 2, then each element as its own tag-only encoding: true then null.
    QTest::newRow("list of two") << StdValue(StdList{true, StdValue()}) << QByteArray("0c 02 01 00");
    // Map tag, one pair, then the key as a full string value and the value false.
    QTest::newRow("map") << StdValue(StdMap{{"a", false}}) << QByteArray("0d 01 07 01 61 02");
}

void TestStandardCodec::knownBytes()
{
    QFETCH(StdValue, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(hex(StandardMessageCodec::encode(value)), bytes);
}

void TestStandardCodec::sizesUseLeb128()
{
    // A 300-byte array: the size takes two bytes, 0xAC 0x02.
    const StdBytes encoded = StandardMessageCodec::encode(StdValue(StdBytes(300, 0)));
    // 303 = one tag byte, two size bytes and the 300 data bytes; 300 splits into 7-bit groups 0x2C
    // (with the continuation bit, 0xAC) and 0x02.
    QCOMPARE(encoded.size(), std::size_t(303));
    QCOMPARE(encoded[0], std::uint8_t(8));
    QCOMPARE(encoded[1], std::uint8_t(0xAC));
    QCOMPARE(encoded[2], std::uint8_t(0x02));
}

void TestStandardCodec::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    // 05 falls between the int64 and double tags and is not a known type.
    QTest::newRow("unknown tag") << QByteArray::fromHex("05");
    QTest::newRow("unknown tag 200") << QByteArray::fromHex("c8");
    QTest::newRow("int32 short") << QByteArray::fromHex("03 01 02");
    QTest::newRow("int64 short") << QByteArray::fromHex("04 01 02 03 04");
    QTest::newRow("double short") << QByteArray::fromHex("06 00");
    QTest::newRow("string size beyond data") << QByteArray::fromHex("07 05 61 62");
    // Each size byte has its continuation bit set, so the size runs past the end of the input.
    QTest::newRow("size never ends") << QByteArray::fromHex("08 ff ff ff ff ff ff");
    // The fifth byte adds bits above bit 31: 28 bits of ones plus 0x7F shifted by 28 is a 35-bit
    // size.
    QTest::newRow("size over 32 bits") << QByteArray::fromHex("08 ff ff ff ff 7f");
    // The count decodes to 0xFFFFFFFF with only a single byte of elements after it.
    QTest::newRow("list count huge") << QByteArray::fromHex("0c ff ff ff ff 0f 00");
    // The count is 1 shifted by 28, 268435456 pairs, with no data after it.
    QTest::newRow("map count huge") << QByteArray::fromHex("0d 80 80 80 80 01");
    // One pair whose null key is present but whose value is missing.
    QTest::newRow("map missing value") << QByteArray::fromHex("0d 01 00");
    // A complete null followed by an extra byte: decoding must use up all of the input.
    QTest::newRow("trailing byte") << QByteArray::fromHex("00 00");
    // A list of two whose second element is an int32 with only one of its four bytes.
    QTest::newRow("list element truncated") << QByteArray::fromHex("0c 02 00 03 01");
    // kMaxDepth + 1 single-element lists around a final null, one level past what
    // deepList(kMaxDepth) reaches.
    QByteArray tooDeep;
    for (int i = 0; i <= kMaxDepth; ++i)
        tooDeep.append(QByteArray::fromHex("0c 01"));
    tooDeep.append('\0');
    QTest::newRow("nesting too deep") << tooDeep;
    // After each list tag the next 0x0C is read as a count of 12, so these bytes describe lists
    // nested about 100000 deep.
    QByteArray veryDeep(200000, '\x0c');
    QTest::newRow("stack-exhausting nesting") << veryDeep;
}

void TestStandardCodec::malformed()
{
    QFETCH(QByteArray, bytes);
    const DecodeResult r = StandardMessageCodec::decode(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                                        std::size_t(bytes.size()));
    QVERIFY(!r.ok());
    QVERIFY(!r.error.empty());
}

void TestStandardCodec::everyTruncationFails()
{
    const StdValue v(StdMap{{"a", StdList{std::int32_t(1), 2.5, "text", StdBytes{1, 2, 3}}}, {"b", std::int64_t(9)}});
    const StdBytes bytes = StandardMessageCodec::encode(v);
    // Every strict prefix fails, from the empty input up to one byte short; n never reaches the
    // full size.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        QVERIFY2(!StandardMessageCodec::decode(bytes.data(), n).ok(), qPrintable(QString::number(n)));
}

void TestStandardCodec::randomBytesNeverCrash()
{
    // Random inputs and single-byte mutations of a valid message, through every decoder.
    QRandomGenerator rng(20261216);
    const StdBytes valid = StandardMessageCodec::encode(
        StdValue(StdMap{{"k", StdList{std::int32_t(1), "two", StdBytes{3}, StdMap{{std::int32_t(4), 5.0}}}}}));
    int decodedOk = 0;
    // Odd rounds feed 0 to 63 random bytes; even rounds replace one byte of a valid message, which
    // may leave it unchanged or still valid.
    for (int round = 0; round < 20000; ++round) {
        StdBytes input;
        if (round % 2) {
            input.resize(rng.bounded(64));
            for (auto &b : input)
                b = std::uint8_t(rng.bounded(256));
        } else {
            input = valid;
            // The replacement byte may equal the original one, so some even rounds decode
            // successfully.
            input[rng.bounded(int(input.size()))] = std::uint8_t(rng.bounded(256));
        }
        const auto r = StandardMessageCodec::decode(input);
        if (r.ok()) {
            ++decodedOk;
            // Whatever decodes must encode back to the same bytes.
            QCOMPARE(StandardMessageCodec::encode(*r.value), input);
        }
        (void)StandardMethodCodec::decodeMethodCall(input.data(), input.size());
        (void)StandardMethodCodec::decodeResponse(input.data(), input.size());
    }
    // Makes sure the re-encoding check above ran at least once.
    QVERIFY(decodedOk > 0);
}

void TestStandardCodec::methodCallRoundTrip()
{
    const MethodCall call{"play", StdValue(StdBytes{1, 2, 3})};
    const StdBytes bytes = StandardMethodCodec::encodeMethodCall(call);
    std::string error;
    const auto decoded = StandardMethodCodec::decodeMethodCall(bytes.data(), bytes.size(), &error);
    QVERIFY2(decoded.has_value(), error.c_str());
    QCOMPARE(decoded->method, std::string("play"));
    QVERIFY(decoded->arguments == call.arguments);

    // A call whose name is not a string is refused.
    StdBytes bad = StandardMessageCodec::encode(StdValue(std::int32_t(1)));
    // Appends a null after the int32, giving the name-then-arguments sequence with a name that is
    // not a string.
    StandardMessageCodec::encodeTo(StdValue(), bad);
    QVERIFY(!StandardMethodCodec::decodeMethodCall(bad.data(), bad.size(), &error));
    QVERIFY(!error.empty());
}

void TestStandardCodec::methodResponses_data()
{
    // The kind is carried as an int, since the Kind enum is not registered as a meta-type.
    QTest::addColumn<int>("kind");
    QTest::addColumn<StdValue>("result");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("success int") << int(MethodResponse::Kind::Success) << StdValue(std::int32_t(0)) << QString() << QString();
    QTest::newRow("success text") << int(MethodResponse::Kind::Success) << StdValue("Windows") << QString() << QString();
    QTest::newRow("success null") << int(MethodResponse::Kind::Success) << StdValue() << QString() << QString();
    QTest::newRow("error with message") << int(MethodResponse::Kind::Error) << StdValue(std::int32_t(3)) << QStringLiteral("E1") << QStringLiteral("went wrong");
    QTest::newRow("error without message") << int(MethodResponse::Kind::Error) << StdValue() << QStringLiteral("E2") << QString();
    QTest::newRow("not implemented") << int(MethodResponse::Kind::NotImplemented) << StdValue() << QString() << QString();
}

void TestStandardCodec::methodResponses()
{
    QFETCH(int, kind);
    QFETCH(StdValue, result);
    QFETCH(QString, code);
    QFETCH(QString, message);
    // For the not-implemented row r stays default-constructed, and the test expects that to encode
    // to no bytes.
    MethodResponse r;
    if (kind == int(MethodResponse::Kind::Success))
        r = MethodResponse::success(result);
    else if (kind == int(MethodResponse::Kind::Error))
        r = MethodResponse::error(code.toStdString(), message.toStdString(), result);
    const StdBytes bytes = StandardMethodCodec::encodeResponse(r);
    if (kind == int(MethodResponse::Kind::NotImplemented))
        QVERIFY(bytes.empty());
    // Empty input must decode back to NotImplemented, so the round trip holds for that row too.
    const MethodResponse back = StandardMethodCodec::decodeResponse(bytes.data(), bytes.size());
    QCOMPARE(int(back.kind), kind);
    QVERIFY(back.result == r.result);
    QCOMPARE(back.errorCode, r.errorCode);
    QCOMPARE(back.errorMessage, r.errorMessage);
    // For the error rows the result column is passed to error() as its third argument, which this
    // check compares.
    QVERIFY(back.errorDetails == r.errorDetails);
}

void TestStandardCodec::malformedReplies_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The first byte of a reply is the envelope kind, 00 for success and 01 for error in the rows
    // below; 07 is neither.
    QTest::newRow("unknown kind") << QByteArray::fromHex("07 00");
    QTest::newRow("success without value") << QByteArray::fromHex("00");
    // A complete null result followed by an extra byte.
    QTest::newRow("success with trailing bytes") << QByteArray::fromHex("00 00 00");
    QTest::newRow("error code not a string") << QByteArray::fromHex("01 00 00 00");
    // The code's string announces two bytes but only one follows.
    QTest::newRow("error truncated") << QByteArray::fromHex("01 07 02 45");
    // A one-byte code string followed by an int32 where the message should be.
    QTest::newRow("error message a number") << QByteArray::fromHex("01 07 01 45 03 01 00 00 00 00");
}

void TestStandardCodec::malformedReplies()
{
    QFETCH(QByteArray, bytes);
    const MethodResponse r = StandardMethodCodec::decodeResponse(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                                                 std::size_t(bytes.size()));
    // Every malformed reply becomes an Error response with the same fixed code, whatever the
    // fault.
    QCOMPARE(int(r.kind), int(MethodResponse::Kind::Error));
    QCOMPARE(r.errorCode, std::string("malformed-reply"));
}

QTEST_GUILESS_MAIN(TestStandardCodec)
#include "tst_standard_codec.moc"
