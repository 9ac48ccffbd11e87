// Packet building, reading and stream cutting; the message kinds; the sign-in token pieces; the
// sample layouts of the codec path. No network here.

#include "amr_bindings.h"
#include "login_token.h"
#include "talk_protocol.h"
#include "test_talk_server.h"
#include "thread_msg.h"
#include "voice_codec.h"

#include <QTest>
#include <QTimeZone>

using namespace vorlink;
using testsupport::be32;
using testsupport::packet;

// Checks the talk protocol's wire format and helpers with Qt Test data-driven cases. Packets built
// by VORSVR_PROTOCOL_PARSER::make are compared byte for byte with hex or testsupport::packet
// output, then read back, split by isCompletedPackage and cut from a fed stream by PacketStream.
// Other slots pin the THREAD_CMD name table, the sign-in credentials line and token, time-zone
// hour rounding, sample byte orders, and VoiceCodec behaviour before and after ensureReady. Each
// *_data slot fills named rows that QFETCH pulls in its paired slot, and the metatype declared
// here lets a parameter list travel as a column.
Q_DECLARE_METATYPE(QList<vorlink::PROTOCAL_PARAM>)

class TestPackets : public QObject {
    Q_OBJECT
private slots:
    void makeWritesHeaderAndBody_data();
    void makeWritesHeaderAndBody();
    void readers();
    void completedPackage_data();
    void completedPackage();
    void halfPacketThenRest();
    void streamCutsAcrossFeeds_data();
    void streamCutsAcrossFeeds();
    void streamKeepsBogusLengthsFinite();
    void threadCmdValuesAndText_data();
    void threadCmdValuesAndText();
    void threadCmdOutsideTheTable();
    void credentialsLine();
    void tokenNeedsAKey();
    void timeZoneHours_data();
    void timeZoneHours();
    void sampleLayouts();
    void codecBeforeReadyDoesNothing();
    void unreadableFramesAreSilence_data();
    void unreadableFramesAreSilence();
};

// Every expected packet has a 14-byte header: a 4-byte big-endian length of everything after it,
// the code byte, a zero byte, the 4-byte msgid and four fixed bytes, then the parameters in order.
void TestPackets::makeWritesHeaderAndBody_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<PROTOCAL_PARAM>>("params");
    QTest::addColumn<quint32>("msgid");
    QTest::addColumn<QByteArray>("expected");

    // Length 0x12 = 18: code byte, zero byte, 4 msgid bytes, 4 fixed bytes and two 4-byte
    // big-endian integers.
    QTest::newRow("keep-alive 1001/7")
        << 2 << QList<PROTOCAL_PARAM>{PROTOCAL_PARAM::integer(4, 1001), PROTOCAL_PARAM::integer(4, 7)} << 0u
        << QByteArray::fromHex("00000012" "02" "00" "00000000" "02015B5D" "000003E9" "00000007");
    QTest::newRow("bare code 38") << 38 << QList<PROTOCAL_PARAM>{} << 0u
                                  << QByteArray::fromHex("0000000A" "26" "00" "00000000" "02015B5D");
    QTest::newRow("broadcast request") << 37 << QList<PROTOCAL_PARAM>{PROTOCAL_PARAM::integer(1, 60)} << 0u
                                       << QByteArray::fromHex("0000000B" "25" "00" "00000000" "02015B5D" "3C");
    // Integers are written big-endian in their declared size, keeping only the low bytes: -5 in
    // one byte is FB and 0x12345 in two bytes is 2345.
    QTest::newRow("one byte -5, two bytes 0x12345")
        << 9 << QList<PROTOCAL_PARAM>{PROTOCAL_PARAM::integer(1, -5, true), PROTOCAL_PARAM::integer(2, 0x12345)} << 0u
        << QByteArray::fromHex("0000000D" "09" "00" "00000000" "02015B5D" "FB" "2345");
    QTest::newRow("msgid and 4-byte negative")
        << 1 << QList<PROTOCAL_PARAM>{PROTOCAL_PARAM::integer(4, -2)} << 0xA1B2C3D4u
        << QByteArray::fromHex("0000000E" "01" "00" "A1B2C3D4" "02015B5D" "FFFFFFFE");
    // A size of 3 writes three zero bytes rather than the value's low bytes.
    QTest::newRow("odd integer size is zeros")
        << 3 << QList<PROTOCAL_PARAM>{PROTOCAL_PARAM::integer(3, 0x7FFFFF)} << 0u
        << QByteArray::fromHex("0000000D" "03" "00" "00000000" "02015B5D" "000000");
    // Text goes out as UTF-8 with no terminator; each of the three characters takes 3 bytes,
    // matching the 9 written before it.
    QTest::newRow("chinese name is 9 bytes")
        << 3 << QList<PROTOCAL_PARAM>{PROTOCAL_PARAM::integer(1, 9), PROTOCAL_PARAM::text(QStringLiteral("调度台"))} << 0u
        << packet(3, 0, QByteArray::fromHex("09") + QStringLiteral("调度台").toUtf8());
    // Raw bytes are written as given, while a sized value longer than its size is cut: "xyz" with
    // size 1 gives "x".
    QTest::newRow("bytes and a value cut to its size")
        << 5 << QList<PROTOCAL_PARAM>{PROTOCAL_PARAM::bytes("ab"), PROTOCAL_PARAM{1, QByteArray("xyz"), false}} << 0u
        << packet(5, 0, "abx");
    // A sized parameter with an empty value still fills its size with zero bytes.
    QTest::newRow("no value is zeros") << 5 << QList<PROTOCAL_PARAM>{PROTOCAL_PARAM{2, {}, false}} << 0u
                                       << packet(5, 0, QByteArray(2, '\0'));
}

void TestPackets::makeWritesHeaderAndBody()
{
    QFETCH(int, code);
    QFETCH(QList<PROTOCAL_PARAM>, params);
    QFETCH(quint32, msgid);
    QFETCH(QByteArray, expected);
    const QByteArray made = VORSVR_PROTOCOL_PARSER::make(code, params, msgid);
    QCOMPARE(made.toHex(), expected.toHex());
    // The length prefix must equal the packet size minus its own four bytes.
    QCOMPARE(qsizetype(testsupport::readBe32(made, 0)), made.size() - 4);
}

void TestPackets::readers()
{
    using P = VORSVR_PROTOCOL_PARSER;
    // The body starts at offset 14, so the 4-byte value sits at 14 to 17, the two raw bytes at 18
    // and 19, and the UTF-8 text at 20.
    const QByteArray p = packet(6, 0, be32(0xFFFFFFFE) + QByteArray::fromHex("0102") + QStringLiteral("台x").toUtf8());
    QCOMPARE(P::getByte(p, 4), 6);
    // getInt reads big-endian and unsigned, so 0xFFFFFFFE comes back as 4294967294.
    QCOMPARE(P::getInt(p, 14), 4294967294u);
    // Without an offset getShort returns 0xFFFF, taken from the leading FF bytes of the body
    // value.
    QCOMPARE(P::getShort(p), quint16(0xFFFF));
    QCOMPARE(P::getBuffer(p, 18, 2), QByteArray::fromHex("0102"));
    // The length is a byte count: "台" is 3 UTF-8 bytes plus 1 for "x".
    QCOMPARE(P::getString(p, 20, 4), QStringLiteral("台x"));
    // Out of range reads give nothing rather than bytes past the packet.
    QCOMPARE(P::getInt(p, p.size() - 2), 0u);
    QCOMPARE(P::getByte(p, p.size()), 0);
    QVERIFY(P::getBuffer(p, p.size() - 1, 5).isEmpty());
}

void TestPackets::completedPackage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QByteArray>("packetBytes");
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<bool>("hasRest");

    // hello is 22 bytes: 14 header bytes plus two 4-byte integers.
    const QByteArray hello = packet(2, 0, be32(1001) + be32(7));
    // 13 bytes do not cover the header, so nothing is complete and all 13 come back as the rest.
    QTest::newRow("13 bytes") << hello.left(13) << false << QByteArray() << hello.left(13) << true;
    QTest::newRow("one whole packet") << hello << true << hello << QByteArray() << false;
    // From 22 + 11 bytes the first packet comes out whole and the 11 trailing bytes are the rest.
    QTest::newRow("one and a half") << hello + hello.left(11) << true << hello << hello.left(11) << true;
    // 390 body bytes plus the header make 404 bytes, so the first 100 are incomplete.
    const QByteArray big = packet(7, 0, QByteArray(390, 'v'));
    QTest::newRow("100 of 400 bytes") << big.left(100) << false << QByteArray() << big.left(100) << true;
}

void TestPackets::completedPackage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    QFETCH(QByteArray, packetBytes);
    QFETCH(QByteArray, rest);
    QFETCH(bool, hasRest);
    // rest is set whenever bytes remain after the cut, and packet only when a whole one was found.
    const COMPLETED_PACKAGE r = VORSVR_PROTOCOL_PARSER::isCompletedPackage(bytes);
    QCOMPARE(r.complete, complete);
    QCOMPARE(r.packet.has_value(), complete);
    if (complete)
        QCOMPARE(*r.packet, packetBytes);
    QCOMPARE(r.rest.has_value(), hasRest);
    if (hasRest)
        QCOMPARE(*r.rest, rest);
}

void TestPackets::halfPacketThenRest()
{
    const QByteArray a = packet(2, 0, be32(1) + be32(2));
    const QByteArray b = packet(8, 0, be32(99));
    const QByteArray stream = a + b;
    // a is 22 bytes and b is 18, so splitting at 22 + 9 = 31 leaves b's first 9 bytes in the rest.
    const qsizetype split = a.size() + b.size() / 2;
    COMPLETED_PACKAGE r = VORSVR_PROTOCOL_PARSER::isCompletedPackage(stream.left(split));
    QVERIFY(r.complete);
    QCOMPARE(*r.packet, a);
    // The caller must put the returned rest in front of the next bytes; those 9 plus the remaining
    // 9 complete b.
    r = VORSVR_PROTOCOL_PARSER::isCompletedPackage(*r.rest + stream.mid(split));
    QVERIFY(r.complete);
    QCOMPARE(*r.packet, b);
    // With nothing left over, rest holds no value rather than an empty array.
    QVERIFY(!r.rest);
}

void TestPackets::streamCutsAcrossFeeds_data()
{
    QTest::addColumn<int>("pieceSize");
    QTest::newRow("whole stream in one read") << 100000;
    // One byte per read also splits every length field and header across calls.
    QTest::newRow("one byte per read") << 1;
    QTest::newRow("7 bytes per read") << 7;
    QTest::newRow("50 bytes per read") << 50;
}

void TestPackets::streamCutsAcrossFeeds()
{
    QFETCH(int, pieceSize);
    QList<QByteArray> sent;
    QByteArray stream;
    for (int i = 0; i < 40; ++i) {
        // Bodies of 0 to 117 bytes with alternating codes 7 and 2 give a 2900-byte stream: 40 × 14
        // header bytes plus 3 × (0 + … + 39).
        const QByteArray p = packet(i % 2 ? 7 : 2, 0, QByteArray(i * 3, char('a' + i % 26)));
        sent.append(p);
        stream += p;
    }
    PacketStream cutter;
    QList<QByteArray> got;
    // The last slice is shortened to what remains; the callback must see each complete packet
    // once, in order.
    for (qsizetype at = 0; at < stream.size(); at += pieceSize)
        cutter.feed(QByteArrayView(stream).sliced(at, std::min<qsizetype>(pieceSize, stream.size() - at)),
                    [&](QByteArrayView p) { got.append(p.toByteArray()); });
    QCOMPARE(got, sent);
    QVERIFY(cutter.pending().isEmpty());

    // A partial tail stays pending until it is whole.
    cutter.feed(QByteArrayView(sent[3]).first(5), [&](QByteArrayView p) { got.append(p.toByteArray()); });
    // Five bytes are less than a header, so they stay pending and the callback is not called.
    QCOMPARE(cutter.pending(), sent[3].left(5));
    cutter.reset();
    QVERIFY(cutter.pending().isEmpty());
}

void TestPackets::streamKeepsBogusLengthsFinite()
{
    // A length field below the header size still consumes bytes: the cutter always moves on.
    PacketStream cutter;
    int packets = 0;
    // After the zero length come 0x01 bytes, whose next four read as a large length that then
    // waits.
    const QByteArray junk = be32(0) + QByteArray(20, '\x01');
    cutter.feed(junk, [&](QByteArrayView p) {
        // Each emitted packet here is only its own 4-byte length field.
        QCOMPARE(p.size(), 4);
        ++packets;
    });
    QVERIFY(packets >= 1);
    // A huge length keeps the bytes waiting instead of wrapping around.
    PacketStream waiting;
    const QByteArray huge = be32(0xFFFFFFFF) + QByteArray(30, '\0');
    waiting.feed(huge, [&](QByteArrayView) { QFAIL("no packet expected"); });
    QCOMPARE(waiting.pending(), huge);
}

void TestPackets::threadCmdValuesAndText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    // Row index is the THREAD_CMD value, so the table order must match the enum from
    // C_SWITCH_GROUP as 0 to P_P2P_MODE_EXIT as 21.
    const char *const names[] = {
        "C_SWITCH_GROUP",        "C_EXIT",           "C_REQ_MIC",          "C_RLS_MIC",
        "C_RECORD_PCM",          "C_REQ_ENTER_GB_MODE", "C_REQ_EXIT_GB_MODE", "C_REQ_P2P",
        "C_REQ_EXIT_P2P",        "S_DISCONNECTED",   "P_LOGIN_SUCCEED",    "P_USER_ENTER",
        "P_USER_LEAVE",          "P_SYNC_ONLINECOUNT", "P_USER_START_SPEAKING", "P_USER_AUDIO",
        "P_USER_STOP_SPEAKING",  "P_START_RECORD",   "P_GB_MODE_ENTER",    "P_GB_MODE_EXIT",
        "P_P2P_MODE_ENTER",      "P_P2P_MODE_EXIT",
    };
    for (int value = 0; value < int(std::size(names)); ++value)
        QTest::newRow(names[value]) << value << QString::fromLatin1(names[value]);
}

void TestPackets::threadCmdValuesAndText()
{
    QFETCH(int, value);
    QFETCH(QString, name);
    const auto cmd = static_cast<THREAD_CMD>(value);
    QCOMPARE(threadCmdName(cmd), name);
    // threadCmdText adds the "THREAD_CMD." prefix to the bare name, and threadCmdFromName accepts
    // both forms back.
    QCOMPARE(threadCmdText(cmd), QStringLiteral("THREAD_CMD.") + name);
    QCOMPARE(threadCmdFromName(name), std::optional<THREAD_CMD>(cmd));
    QCOMPARE(threadCmdFromName(QStringLiteral("THREAD_CMD.") + name), std::optional<THREAD_CMD>(cmd));
}

void TestPackets::threadCmdOutsideTheTable()
{
    // 22 names cover values 0 to 21, so 22 is the first value past the table and has no text.
    QCOMPARE(kThreadCmdCount, 22);
    QVERIFY(threadCmdText(static_cast<THREAD_CMD>(22)).isEmpty());
    QVERIFY(!threadCmdFromName(QStringLiteral("THREAD_CMD.C_NOTHING")));
}

// The line joins the first three arguments in decimal with commas and ends with the lowercase hex
// md5 described below.
void TestPackets::credentialsLine()
{
    // md5("2889998765432109877"), the decimal text of 1700000000^2 - 1234567890123.
    QCOMPARE(loginCredentialsLine(1001, 7, 1700000000, 1234567890123),
             QStringLiteral("1001,7,1700000000,d2037e73f855b166b6901bb592622477"));
    // Past 2^63 the product wraps like 64-bit signed arithmetic instead of failing:
    // md5("-2446744073709551621"), the wrapped 4000000000^2 - 5.
    QCOMPARE(loginCredentialsLine(1, 2, 4000000000, 5),
             QStringLiteral("1,2,4000000000,a37539cdbd20135ddb975d6be7183dc6"));
}

void TestPackets::tokenNeedsAKey()
{
    // An empty key and a PEM block whose body is not a usable key both give no token.
    QVERIFY(!encryptLoginToken("1,2,3,abc", {}));
    QVERIFY(!encryptLoginToken("1,2,3,abc", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"));
    const std::optional<QByteArray> token = encryptLoginToken("1,2,3,abc", testsupport::publicKeyPem());
    QVERIFY(token);
    // With the test key pair the token is 172 bytes long and decrypts to the exact input line.
    QCOMPARE(token->size(), 172);
    QCOMPARE(testsupport::decryptToken(*token), QByteArray("1,2,3,abc"));
}

void TestPackets::timeZoneHours_data()
{
    QTest::addColumn<int>("offsetSeconds");
    QTest::addColumn<int>("hours");
    // Hours are the UTC offset cut toward zero: -3:30 gives -3 and +5:45 gives 5, with no rounding
    // to the nearest hour.
    QTest::newRow("UTC+8") << 8 * 3600 << 8;
    QTest::newRow("UTC") << 0 << 0;
    QTest::newRow("UTC-3:30") << -(3 * 3600 + 1800) << -3;
    QTest::newRow("UTC+5:45") << 5 * 3600 + 2700 << 5;
}

void TestPackets::timeZoneHours()
{
    QFETCH(int, offsetSeconds);
    QFETCH(int, hours);
    // A fixed-offset zone and a fixed date keep the result the same whatever the machine's zone.
    const QDateTime when(QDate(2026, 1, 1), QTime(12, 0), QTimeZone(offsetSeconds));
    QCOMPARE(vorlink::timeZoneHours(when), hours);
}

void TestPackets::sampleLayouts()
{
    // bigEndianSample reads the 16-bit sample at a sample index, high byte first: 0x0102 is 258,
    // and index 1 reads bytes 2 and 3, FF FE, as signed -2.
    QCOMPARE(int(bigEndianSample(QByteArrayView("\x01\x02", 2), 0)), 258);
    QCOMPARE(int(bigEndianSample(QByteArrayView("\x00\x00\xFF\xFE", 4), 1)), -2);
    char out[2];
    // putLittleEndianSample writes the low byte first: -300 is 0xFED4, stored as D4 FE.
    putLittleEndianSample(out, -300);
    QCOMPARE(QByteArray(out, 2), QByteArray::fromHex("D4FE"));
    putLittleEndianSample(out, 258);
    QCOMPARE(QByteArray(out, 2), QByteArray::fromHex("0201"));
}

void TestPackets::codecBeforeReadyDoesNothing()
{
    // Before ensureReady every call does nothing: ten encodes return empty, no frame is counted,
    // and both decoders return no value.
    VoiceCodec codec;
    const QByteArray chunk(kPcmChunkBytes, '\0');
    for (int i = 0; i < 10; ++i)
        QVERIFY(codec.encodePcm2Send(chunk, 1, 2).isEmpty());
    QCOMPARE(codec.frameCount(), 0);
    QVERIFY(!codec.decodeUserAudio(packet(7, 0, QByteArray(130, '\x04'))));
    QVERIFY(!codec.decodeFrames(QByteArray(26, '\x04')));

    codec.ensureReady();
    // Even after ensureReady a 640-byte zero chunk yields no encoded bytes and no counted frame.
    QVERIFY(codec.encodePcm2Send(QByteArray(640, '\0'), 1, 2).isEmpty());
    QCOMPARE(codec.frameCount(), 0);
    // A code 7 packet with no body decodes to an empty array, unlike the missing value before the
    // codec was ready.
    QCOMPARE(codec.decodeUserAudio(packet(7, 0, {}))->size(), 0);
    // Once ready, 26 bytes of frames with header byte 0x04 decode to 640 bytes of PCM.
    QCOMPARE(codec.decodeFrames(QByteArray(26, '\x04'))->size(), 640);
}

void TestPackets::unreadableFramesAreSilence_data()
{
    QTest::addColumn<QByteArray>("frame");
    // Header bytes naming a frame type the decoder does not decode (9 to 14): it leaves the
    // samples as they were.
    QTest::newRow("type 12, found by fuzzing") << QByteArray::fromHex("61dbb07c0300800000000000");
    QTest::newRow("type 9") << QByteArray::fromHex("4c") + QByteArray(12, '\x55');
    QTest::newRow("type 14") << QByteArray::fromHex("74") + QByteArray(12, '\xAA');
}

void TestPackets::unreadableFramesAreSilence()
{
    QFETCH(QByteArray, frame);
    // Short rows are padded with zeros so each is exactly one frame.
    frame = frame.leftJustified(kAmrFrameBytes, '\0');
    VoiceCodec codec;
    codec.ensureReady();
    // Loud speech through both directions first, as on a talk line: the shared sample buffer is
    // full of it.
    QByteArray loud(kPcmChunkBytes, '\0');
    for (int i = 0; i < kSamplesPerFrame; ++i)
        loud[2 * i] = char(i % 2 ? 0x70 : 0x90);
    for (int i = 0; i < 10; ++i)
        codec.encodePcm2Send(loud, 1, 2);
    // Decoding one ordinary frame first proves the shared buffer now holds non-zero samples.
    const std::optional<QByteArray> heard = codec.decodeFrames(QByteArray(QByteArray::fromHex("04") + QByteArray(12, '\x5A')));
    QVERIFY(heard && *heard != QByteArray(kPcmChunkBytes, '\0'));

    // Two copies of the frame go in, and the output must be two chunks of zeros, so none of the
    // earlier samples may show through.
    const std::optional<QByteArray> pcm = codec.decodeFrames(frame.repeated(2));
    QVERIFY(pcm);
    QCOMPARE(*pcm, QByteArray(2 * kPcmChunkBytes, '\0'));
}

// Builds a main that runs every slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPackets)
#include "tst_packets.moc"
