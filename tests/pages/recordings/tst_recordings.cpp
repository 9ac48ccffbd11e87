// The recordings without widgets: the list record and its size check, the recording file's
// split and conversion, the transmissions, the speaker names, WAV decoding, and the list and
// the download against the simulated service in-process (and a loopback server that cuts a
// download short).
#include "console_services.h"
#include "deployment_settings.h"
#include "digest.h"
#include "login_page.h"
#include "manager.h"
#include "messages.h"
#include "method_channel.h"
#include "playback_session.h"
#include "rec_item.h"
#include "recording_file.h"
#include "recording_test_support.h"
#include "settings_store.h"
#include "sim_service.h"
#include "talk/recording_writer.h"
#include "talk/talk_server.h"
#include "voice_codec.h"

#include <QDateTime>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using namespace vorlink;
using namespace Qt::StringLiterals;
using rectest::Block;

// Runs every recording test against one simulated service, started in initTestCase and signed in
// as the demo account. The tests that need a served recording share m_staged, and init resets the
// service's file coding before each test.
class TestRecordings : public QObject {
    Q_OBJECT

private:
    // Holds the settings file, the deployment file and the files most tests write. QTemporaryDir
    // removes it together with the test object.
    QTemporaryDir m_dir;
    // Started once for all tests and reset in cleanupTestCase, so its store and clock are shared
    // by every test.
    std::unique_ptr<sim::SimService> m_service;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A recording of today the service serves for a group of the demo account: 50 blocks, the
    // first 25 (5 s) spoken by a member terminal, the rest by the console.
    struct Staged {
        // Stays 0 when no group of the account has members, which makes stageRecording return
        // false.
        qint64 gid = 0;
        quint32 member = 0;
        QString memberName;
        // The file exactly as written for the service: 50 blocks followed by 20 trailing bytes.
        // compressedRecordingPlays compares the downloaded file with it byte for byte.
        QByteArray bytes;
    };
    Staged m_staged;

    QString today() const
    {
        // Uses the service's clock, not the machine's, so the day string matches the day the
        // service lists recordings under.
        return QDateTime::fromSecsSinceEpoch(m_service->now()).date().toString(u"yyyy-MM-dd"_s);
    }

    bool stageRecording()
    {
        // Takes the first group of the signed-in account that has any members, and that group's
        // first member as the speaker.
        for (const sim::Group &g : m_service->store().groupsOf(test::services().transport->account()->userId())) {
            const auto members = m_service->store().members(g.id);
            if (members.isEmpty())
                continue;
            m_staged.gid = g.id;
            m_staged.member = quint32(members.constFirst().first.uid);
            m_staged.memberName = members.constFirst().first.name;
            break;
        }
        if (m_staged.gid == 0)
            return false;
        // Voice frames with the 4.75 kbit/s header, so that the player can decode them.
        QByteArray voice;
        // Ten frames of 13 bytes each, 130 in all. This is the same per-block voice size the
        // conversion test expects.
        for (int f = 0; f < 10; ++f)
            voice += QByteArray(1, '\x04') + QByteArray(12, char(f * 17));
        // Starts ten minutes before the service's current time.
        const quint32 t = quint32(m_service->now()) - 600;
        QList<Block> blocks;
        // i / 5 puts five blocks in each second, so 50 blocks span 10 s. Blocks 0 to 24 carry the
        // member's uid and blocks 25 to 49 carry 80000001, which speakerNameOf names Console.
        for (int i = 0; i < 50; ++i)
            blocks.append({i < 25 ? m_staged.member : 80000001u, t + quint32(i / 5), voice});
        m_staged.bytes = rectest::recordingBytes(blocks, 20);
        // Writes to the path where the service's talk recordings keep today's file for the group,
        // creating its folder first.
        const QString file = m_service->talk()->recordings().pathOf(
            m_staged.gid, QDateTime::fromSecsSinceEpoch(m_service->now()).date());
        return QDir().mkpath(QFileInfo(file).path()) && rectest::writeFile(file, m_staged.bytes);
    }

    // Once a played session is gone, waits for the answers to what its player asked of the
    // output: a last request is answered after all of them.
    static void settleOutput()
    {
        // Blocks until the wavesink channel answers. Callers run it only after destroying the
        // session.
        QCoro::waitFor(MethodChannel(u"wavesink"_s).invokeMethod(u"played"_s));
    }

    // The staged recording as the list shows it, after its size check.
    std::optional<REC_ITEM> stagedItem()
    {
        // A fresh model on each call, so the list and its size check are fetched again under the
        // service's current file coding.
        RecordListModel model(test::services().transport);
        model.load(today());
        // Returns nullopt if the list is not loaded within 10 s, or if today's list has no row for
        // the staged group.
        if (!QTest::qWaitFor([&] { return model.state() == RecordListModel::State::Loaded; }, 10000))
            return std::nullopt;
        for (const REC_ITEM &r : model.items())
            if (r.gid == m_staged.gid)
                return r;
        return std::nullopt;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before anything reads settings, so the tests never touch a settings file outside the
        // temporary folder.
        SettingsStore::setFilePath(path(u"settings.ini"_s));
        Messages::setLanguage(u"en"_s);
        sim::SimConfig config;
        config.httpPort = 0;
        config.webPort = 0;
        config.talkTcpPort = 0;
        config.talkUdpPort = 0;
        config.dbPath = u":memory:"_s;
        config.chatter = false;
        m_service = std::make_unique<sim::SimService>(config);
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        const QString deployment = path(u"deployment.ini"_s);
        // The service writes a deployment file describing itself. Loading it and making it current
        // before Manager::init points the shared transport at this service.
        QVERIFY2(m_service->writeDeployment(deployment, &error), qPrintable(error));
        const auto settings = DeploymentSettings::load(deployment, &error);
        QVERIFY2(settings, qPrintable(error));
        DeploymentSettings::setCurrent(*settings);
        Manager::init();
        Manager *m = test::services().transport;
        // Signs in with the MD5 digest of the demo password and requires ret 0. The answer's
        // account data is then signed in, so later requests carry the demo account.
        const QJsonObject answer =
            QCoro::waitFor(m->getURL(test::services().transport->api()->loginUrl(u"demo@vorlink.test"_s, digest::Md5(u"vorlink1"_s))));
        QCOMPARE(answer.value(u"ret"_s).toInt(-1), 0);
        test::services().transport->account()->signIn(AccountInfo::fromSignInAnswer(answer));
        // Staging comes after sign-in because it needs the account's user id to pick a group.
        QVERIFY(stageRecording());
    }

    // compressedRecordingPlays switches the coding, so this puts every test back on plain, uncoded
    // files.
    void init() { m_service->setFileCoding(sim::FileCoding::Identity); }

    // The expected lengths fit 26 bytes plus 178 bytes per block, at five blocks a second. For
    // example, 640826 = 26 + 178 * 5 * 720 gives 720 s. 1826 holds 10 whole blocks, which is 2 s,
    // and a size of 0 gives zero.
    void lengthText_data()
    {
        QTest::addColumn<int>("fsize");
        QTest::addColumn<QString>("length");
        QTest::newRow("two seconds") << 1826 << u"00:00:02"_s;
        QTest::newRow("twelve minutes") << 640826 << u"00:12:00"_s;
        QTest::newRow("an hour and more") << 26 + 178 * 5 * 3723 << u"01:02:03"_s;
        QTest::newRow("nothing") << 0 << u"00:00:00"_s;
    }
    void lengthText()
    {
        QFETCH(int, fsize);
        QFETCH(QString, length);
        // gid arrives as a string and size as a number. fromJson still yields an int gid and
        // derives lengthText from the size.
        const REC_ITEM r = REC_ITEM::fromJson({{u"gid"_s, u"7"_s}, {u"size"_s, fsize}, {u"name"_s, u"Dock"_s}});
        QCOMPARE(r.gid, 7);
        QCOMPARE(r.name, u"Dock"_s);
        QCOMPARE(r.lengthText, length);
    }

    void sizeCheck()
    {
        QList<REC_ITEM> items;
        for (const auto &[gid, size] : QList<std::pair<int, int>>{{5, 1826}, {7, 0}, {9, 0}, {11, 640826}}) {
            REC_ITEM r;
            r.gid = gid;
            r.setFsize(size);
            items.append(r);
        }
        // The check text is every gid in list order, each one followed by a comma.
        QCOMPARE(recordingCheckText(items), u"5,7,9,11,"_s);
        // Not a list: nothing changes.
        QVERIFY(!applyRecordingSizes(items, QJsonObject{{u"gid"_s, 5}}));
        QCOMPARE(items.size(), 4);
        // 5 keeps its size (fsize 0 in the answer), 7 is confirmed, 9 is not and goes, 11 grows,
        // 40 matches nothing.
        const QJsonArray answer{QJsonObject{{u"gid"_s, 5}, {u"fsize"_s, 0}},
                                QJsonObject{{u"gid"_s, u"7"_s}, {u"fsize"_s, 1826}},
                                QJsonObject{{u"gid"_s, 11}, {u"fsize"_s, 26 + 178 * 5 * 60}},
                                QJsonObject{{u"gid"_s, 40}, {u"fsize"_s, 999}}};
        // The answer is an array, so this returns true. The string "7" still matches gid 7. Item
        // 11's new size, 26 + 178 * 300, is 300 blocks, which is 60 s.
        QVERIFY(applyRecordingSizes(items, answer));
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].gid, 5);
        QCOMPARE(items[0].fsize, 1826);
        QCOMPARE(items[1].gid, 7);
        QCOMPARE(items[1].lengthText, u"00:00:02"_s);
        QCOMPARE(items[2].gid, 11);
        QCOMPARE(items[2].lengthText, u"00:01:00"_s);
    }

    // Trailing bytes after the blocks, up to 177 (one short of a 178-byte block), must be ignored.
    // A file with no blocks still converts.
    void conversion_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("trailing");
        QTest::newRow("50 whole blocks") << 50 << 0;
        QTest::newRow("50 blocks and a byte") << 50 << 1;
        QTest::newRow("50 blocks and a partial block") << 50 << 177;
        QTest::newRow("shorter than a block") << 0 << 177;
        QTest::newRow("header only") << 0 << 0;
    }
    void conversion()
    {
        QFETCH(int, blocks);
        QFETCH(int, trailing);
        QList<Block> list;
        // Speakers cycle through three uids and the time advances every fifth block. This lets
        // each block's speaker and time be checked field by field below.
        for (int i = 0; i < blocks; ++i)
            list.append({quint32(10000000 + i % 3), quint32(1700000000 + i / 5), {}});
        const QString rec = path(u"conv.vrec"_s), amr = path(u"conv.amr"_s);
        QVERIFY(rectest::writeFile(rec, rectest::recordingBytes(list, trailing)));
        const ConversionResult r = convertRecording(rec, amr);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.blocks.size(), blocks);
        // Six bytes of the "#!AMR\n" magic plus 130 voice bytes per block. Trailing bytes
        // contribute nothing.
        QCOMPARE(r.amrBytes, 6 + 130 * blocks);
        QByteArray expected("#!AMR\n");
        for (int i = 0; i < blocks; ++i)
            expected += rectest::voicePattern(i);
        QCOMPARE(rectest::readFile(amr), expected);
        for (int i = 0; i < blocks; ++i)
            QCOMPARE(r.blocks[i], (AMR_BLOCK{quint32(10000000 + i % 3), quint32(1700000000 + i / 5)}));
        // Blocks last 200 ms, so 50 blocks are 10 s and no blocks are 0 s.
        QCOMPARE(hmsText(blocks * 200 / 1000), blocks == 50 ? u"00:00:10"_s : u"00:00:00"_s);
    }

    void conversionFailsCleanly()
    {
        const QString amr = path(u"none.amr"_s);
        QVERIFY(rectest::writeFile(amr, "old"));
        // A missing input must fail, name the file in its error and leave an existing output file
        // untouched.
        ConversionResult r = convertRecording(path(u"missing.vrec"_s), amr);
        QVERIFY(!r.ok);
        QVERIFY(r.error.contains(u"missing.vrec"_s));
        QCOMPARE(rectest::readFile(amr), QByteArray("old"));

        // 3000 blocks, with the cancel flag already set before the call. The conversion must
        // report cancelled and leave no output file.
        QList<Block> list(3000, Block{10000001, 1700000000, {}});
        const QString rec = path(u"cancel.vrec"_s);
        QVERIFY(rectest::writeFile(rec, rectest::recordingBytes(list)));
        QFile::remove(amr);
        std::atomic<bool> cancel{true};
        r = convertRecording(rec, amr, &cancel);
        QVERIFY(!r.ok);
        QVERIFY(r.cancelled);
        QVERIFY(!QFile::exists(amr));
    }

    void blockIndex_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("block");
        QTest::newRow("0") << qint64(0) << qint64(0);
        // With 200 ms blocks, 1999 ms is still in block 9, and 2000 ms starts block 10.
        QTest::newRow("1.999 s") << qint64(1999) << qint64(9);
        QTest::newRow("2.0 s") << qint64(2000) << qint64(10);
    }
    void blockIndex()
    {
        QFETCH(qint64, ms);
        QFETCH(qint64, block);
        QCOMPARE(blockIndexAt(ms), block);
    }

    void speakers_data()
    {
        QTest::addColumn<quint32>("uid");
        QTest::addColumn<QString>("name");
        QTest::newRow("console user") << quint32(80000001) << u"Console"_s;
        // A uid just below the console's is looked up among the members like any other. Only
        // 80000001 gets the fixed Console name, and a uid missing from the members gets <Unknown>.
        QTest::newRow("looked up below it") << quint32(80000000) << u"Gate"_s;
        QTest::newRow("a member") << quint32(10000005) << u"Dock"_s;
        QTest::newRow("not a member") << quint32(10000006) << u"<Unknown>"_s;
    }
    void speakers()
    {
        QFETCH(quint32, uid);
        QFETCH(QString, name);
        const QList<SIMPLE_DEVICE> members{{10000005, u"Dock"_s}, {80000000, u"Gate"_s}};
        QCOMPARE(speakerNameOf(uid, members), name);
    }

    void transmissions()
    {
        const quint32 t = 1700000000;
        // A: 3 blocks; B: 2 blocks; B again after a 2-second gap; A; A again one second on.
        const QVector<AMR_BLOCK> blocks{{1, t},     {1, t},     {1, t + 1}, {2, t + 1}, {2, t + 2},
                                        {2, t + 4}, {1, t + 4}, {1, t + 5}, {1, t + 5}};
        // Each Transmission is speaker, start time, first block and block count. A change of
        // speaker or a 2-second gap starts a new transmission; a 1-second step does not.
        const QList<Transmission> list = buildTransmissions(blocks);
        const QList<Transmission> expected{{1, t, 0, 3}, {2, t + 1, 3, 2}, {2, t + 4, 5, 1}, {1, t + 4, 6, 3}};
        QCOMPARE(list, expected);
        // Times follow the block index. Transmission 1 starts at block 3, which is 600 ms, and
        // transmission 3 has 3 blocks, which is 600 ms long.
        QCOMPARE(list[1].startMs(), 600);
        QCOMPARE(list[3].durationMs(), 600);
        // transmissionAt maps a block index to the transmission holding it. It returns -1 past the
        // last block (index 9) or when there are no transmissions.
        QCOMPARE(transmissionAt(list, 0), 0);
        QCOMPARE(transmissionAt(list, 4), 1);
        QCOMPARE(transmissionAt(list, 5), 2);
        QCOMPARE(transmissionAt(list, 8), 3);
        QCOMPARE(transmissionAt(list, 9), -1);
        QCOMPARE(transmissionAt({}, 0), -1);
    }

    void wavFromAmr()
    {
        // Real frames: a tone through the encoder, then the generated file decoded to WAV.
        VoiceCodec codec;
        codec.ensureReady();
        QByteArray amr("#!AMR\n");
        // A one-second 700 Hz tone, fed to the encoder in 160-sample chunks as big-endian 16-bit
        // bytes.
        const QList<qint16> samples = rectest::tone(700, 1.0);
        for (qsizetype at = 0; at + 160 <= samples.size(); at += 160) {
            QByteArray chunk;
            for (qsizetype i = at; i < at + 160; ++i) {
                chunk.append(char((quint16(samples[i]) >> 8) & 0xFF));
                chunk.append(char(quint16(samples[i]) & 0xFF));
            }
            // An empty packet adds nothing, and right(130) keeps at most a packet's last 130
            // bytes.
            const QByteArray packet = codec.encodePcm2Send(chunk, 1, 2);
            if (!packet.isEmpty())
                amr += packet.right(130);
        }
        // One 13-byte frame per chunk: 50 chunks give 650 bytes after the 6-byte magic.
        QCOMPARE(amr.size(), 6 + 50 * 13);
        QVERIFY(rectest::writeFile(path(u"tone.amr"_s), amr));

        // A decoder that has seen no frames yet, so its output can be compared with what
        // writeWavFromAmr produces from the start of the file.
        VoiceCodec fresh;
        fresh.ensureReady();
        const QByteArray pcm = *fresh.decodeFrames(QByteArrayView(amr).sliced(6));
        QCOMPARE(writeWavFromAmr(path(u"tone.amr"_s), path(u"tone.wav"_s)), QString());
        quint32 rate = 0;
        const QByteArray wav = rectest::readFile(path(u"tone.wav"_s));
        const QList<qint16> got = rectest::wavSamples(wav, &rate);
        QCOMPARE(rate, 8000u);
        QCOMPARE(got.size(), 50 * 160);
        // After the 44-byte WAV header, the samples must equal the direct decode.
        QCOMPARE(wav.mid(44), pcm);
        // Most of the power sits at the tone's 700 Hz and little at its double, which shows the
        // decode kept the tone.
        QVERIFY(rectest::powerAt(got, 700) > 100 * rectest::powerAt(got, 1400));

        // A part: frames 10 to 19, decoded from there with a fresh decoder.
        QCOMPARE(writeWavFromAmr(path(u"tone.amr"_s), path(u"part.wav"_s), 10, 10), QString());
        VoiceCodec part;
        part.ensureReady();
        // Frame 10 starts 130 bytes after the magic (10 frames of 13 bytes). The expected part is
        // therefore the next 130 bytes, decoded from a fresh state.
        QCOMPARE(rectest::readFile(path(u"part.wav"_s)).mid(44),
                 *part.decodeFrames(QByteArrayView(amr).sliced(6 + 130, 130)));

        // A file that cannot be read leaves nothing behind.
        QVERIFY(!writeWavFromAmr(path(u"absent.amr"_s), path(u"absent.wav"_s)).isEmpty());
        QVERIFY(!QFile::exists(path(u"absent.wav"_s)));
    }

    void listOfToday()
    {
        RecordListModel model(test::services().transport);
        QSignalSpy states(&model, &RecordListModel::stateChanged);
        // The day comes from the service's clock, like the list it serves.
        const QString today = QDateTime::fromSecsSinceEpoch(m_service->now()).date().toString(u"yyyy-MM-dd"_s);
        model.load(today);
        QTRY_COMPARE(model.state(), RecordListModel::State::Loaded);
        QCOMPARE(states.size(), 3); // loading, checking, loaded
        QCOMPARE(states.at(1).at(0).value<RecordListModel::State>(), RecordListModel::State::Checking);
        QVERIFY(model.rowCount() > 0);
        for (const REC_ITEM &r : model.items()) {
            QVERIFY(r.gid > 0);
            QVERIFY(r.fsize > 36);
            QCOMPARE(r.date, today);
            QVERIFY(r.dlurl.startsWith(u"http"_s));
            // The row index is recovered from the item's position in items(), so LengthRole is
            // checked against the same record.
            QCOMPARE(model.data(model.index(int(&r - model.items().data())), RecordListModel::LengthRole).toString(),
                     r.lengthText);
        }
        // A day the service refuses: failed.
        model.load(u"not-a-day"_s);
        // Loading another day empties the model at once, before the service answers.
        QCOMPARE(model.rowCount(), 0);
        QTRY_COMPARE(model.state(), RecordListModel::State::Failed);
    }

    void failedDownload()
    {
        // A recording address the service refuses: false, no file, and the session says so.
        const QString target = path(u"refused.vrec"_s);
        Manager *m = test::services().transport;
        // A signature of 00 is one the service refuses.
        const QString url = m_service->apiOrigin() + u"/api/mini/files/rec?gid=1&acct=1&date=2020-01-01&exp=1&sig=00"_s;
        QVERIFY(!QCoro::waitFor(m->downloadOctetFromURL(url, target)));
        QVERIFY(!QFile::exists(target));

        REC_ITEM item;
        item.gid = 77;
        item.dlurl = url;
        QTemporaryDir folder;
        // The session downloads into folder, where recPath and amrPath both lie.
        PlaybackSession session(test::services().transport, item, folder.path());
        QStringList toasts;
        connect(&session, &PlaybackSession::toast, this, [&](const QString &text, double) { toasts.append(text); });
        QCoro::waitFor(session.prepare());
        QVERIFY(!session.downloaded());
        QCOMPARE(toasts.constFirst(), u"Downloading..."_s);
        QCOMPARE(toasts.constLast(), u"Download audio data failed."_s);
        QVERIFY(!QFile::exists(session.recPath()));
        QVERIFY(!QFile::exists(session.amrPath()));
        // With no conversion there is no length to show.
        QCOMPARE(session.totalText(), u"-:-:-"_s);
        // Saving before a conversion does nothing.
        bool done = true;
        QCOMPARE(QCoro::waitFor(session.saveAmr(path(u"never.amr"_s), &done)), QString());
        QVERIFY(!done);
        QCOMPARE(QCoro::waitFor(session.saveWav(path(u"never.wav"_s), &done)), QString());
        QVERIFY(!done);
        QVERIFY(!QFile::exists(path(u"never.amr"_s)));
        QVERIFY(!QFile::exists(path(u"never.wav"_s)));
    }

    void cutDownload_data()
    {
        // Each answer is sent raw. Content-Length 5000 with 5000 bytes is whole. Content-Length
        // 9000 with only 5000 bytes, followed by a closed connection, is cut short. A 404 fails
        // even with a full body.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        const QByteArray body(5000, 'r');
        QTest::newRow("whole") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" +
                                             body)
                               << true;
        QTest::newRow("cut short") << QByteArray(
                                          "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\nConnection: close\r\n\r\n" + body)
                                   << false;
        QTest::newRow("not found")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + body)
            << false;
    }
    void cutDownload()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *s = server.nextPendingConnection();
            // Answers only once a read holds the blank line that ends the request headers, then
            // closes the connection after writing.
            connect(s, &QTcpSocket::readyRead, s, [s, answer] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                s->write(answer);
                s->disconnectFromHost();
            });
        });
        const QString target = path(u"cut.vrec"_s);
        QList<int> progress;
        const bool got = QCoro::waitFor(test::services().transport->downloadOctetFromURL(
            u"http://127.0.0.1:%1/rec"_s.arg(server.serverPort()), target, [&](int p) { progress.append(p); }));
        QCOMPARE(got, ok);
        // A failed download leaves no file at the target.
        QCOMPARE(QFile::exists(target), ok);
        if (ok) {
            QCOMPARE(rectest::readFile(target), QByteArray(5000, 'r'));
            QCOMPARE(progress.constLast(), 100);
        }
    }

    void leavingCancelsTheDownload()
    {
        // A server that sends part of a long body and then waits.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                // The headers announce 1,000,000 bytes, which are never all sent, and there is no
                // Connection: close. The download therefore ends only when it is cancelled.
                s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + QByteArray(4000, 'r'));
                // A trickle, so that progress is reported (the client reports it at most every few
                // hundred milliseconds).
                auto *more = new QTimer(s);
                // The timer is parented to the socket, so it stops when the socket is destroyed.
                connect(more, &QTimer::timeout, s, [s] { s->write(QByteArray(1000, 'r')); });
                more->start(100);
            });
        });
        REC_ITEM item;
        item.gid = 78;
        item.dlurl = u"http://127.0.0.1:%1/rec"_s.arg(server.serverPort());
        QTemporaryDir folder;
        PlaybackSession session(test::services().transport, item, folder.path());
        QStringList toasts;
        connect(&session, &PlaybackSession::toast, this, [&](const QString &text, double) { toasts.append(text); });
        QCoro::Task<void> preparing = session.prepare();
        // Waits for the first progress toast and for the partial file to appear, proving the
        // download is under way before leaving.
        QTRY_VERIFY2(toasts.contains(u"Downloading... 0%"_s), qPrintable(toasts.join(u'|')));
        QTRY_VERIFY(QFile::exists(session.recPath()));
        const qsizetype shown = toasts.size();
        // leave cancels the running prepare. Waiting for the task then lets it finish its cleanup
        // before the checks.
        session.leave();
        QCoro::waitFor(std::move(preparing));
        QVERIFY(!QFile::exists(session.recPath()));
        QVERIFY(!QFile::exists(session.amrPath()));
        QVERIFY(!session.downloaded());
        // Nothing is said after leaving.
        QCOMPARE(toasts.size(), shown);
    }

    // A recording served compressed by the service (as much as its size check) is saved as
    // the recording itself and plays its length and speakers.
    void compressedRecordingPlays_data()
    {
        QTest::addColumn<int>("coding");
        QTest::addColumn<QByteArray>("token");
        // Each row pairs a coding with the content-encoding token the service must send for it;
        // identity sends none.
        QTest::newRow("gzip") << int(sim::FileCoding::Gzip) << QByteArray("gzip");
        QTest::newRow("deflate") << int(sim::FileCoding::Deflate) << QByteArray("deflate");
        QTest::newRow("identity") << int(sim::FileCoding::Identity) << QByteArray();
    }
    void compressedRecordingPlays()
    {
        QFETCH(int, coding);
        QFETCH(QByteArray, token);
        m_service->setFileCoding(sim::FileCoding(coding));
        const std::optional<REC_ITEM> item = stagedItem();
        QVERIFY(item);
        // The size check reports the uncompressed size, 36 + 178 * 50 + 20, whatever the coding.
        // The 50 blocks make 10 s.
        QCOMPARE(item->fsize, 36 + 178 * 50 + 20);
        QCOMPARE(item->lengthText, u"00:00:10"_s);

        // The service did put the coding on the file for a client that asks for it.
        QNetworkAccessManager plain;
        QNetworkRequest request{QUrl(item->dlurl)};
        // Setting accept-encoding by hand makes QNetworkAccessManager leave the body as sent, so
        // both its header and its compressed size can be checked.
        request.setRawHeader("accept-encoding", "gzip, deflate");
        QNetworkReply *reply = plain.get(request);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->rawHeader("content-encoding"), token);
        // Compressed bodies are smaller than the staged bytes; the identity body is not.
        QCOMPARE(reply->readAll().size() < m_staged.bytes.size(), !token.isEmpty());
        delete reply;

        QTemporaryDir folder;
        QStringList toasts;
        auto played = std::make_unique<PlaybackSession>(test::services().transport, *item, folder.path());
        // Destroys the session and then settles the output on every exit, including a failed
        // check.
        const auto settle = qScopeGuard([&played] {
            played.reset();
            settleOutput();
        });
        PlaybackSession &session = *played;
        connect(&session, &PlaybackSession::toast, this, [&](const QString &text, double) { toasts.append(text); });
        QCoro::waitFor(session.prepare());
        QVERIFY2(session.downloaded(), qPrintable(toasts.join(u'|')));
        // The session saves the decoded original bytes, not the compressed body.
        QVERIFY(rectest::readFile(session.recPath()) == m_staged.bytes);
        QCOMPARE(session.blocks().size(), 50);
        QCOMPARE(session.totalText(), u"00:00:10"_s);
        // 6 magic bytes plus 50 blocks of 130 bytes.
        QCOMPARE(session.amrByteCount(), 6 + 6500);
        QCOMPARE(session.blocks().at(0).speakerUid, m_staged.member);
        QCOMPARE(session.blocks().at(24).speakerUid, m_staged.member);
        QCOMPARE(session.blocks().at(25).speakerUid, 80000001u);
        // Two transmissions: the member's blocks 0 to 24 and the console's blocks 25 to 49.
        QCOMPARE(session.transmissions()->rowCount(), 2);
        QCOMPARE(session.transmissions()->index(0).data(TransmissionModel::SpeakerRole).toString(), m_staged.memberName);
        QCOMPARE(session.transmissions()->index(1).data(TransmissionModel::SpeakerRole).toString(), u"Console"_s);
        QCOMPARE(session.speakerText(), m_staged.memberName);
        // Once converted, prepare starts playback without a call to play.
        QTRY_VERIFY(session.isPlaying());
        QVERIFY(session.canPlay());
    }

    // A body in a coding the console cannot read: the download fails and says why.
    void unreadableEncodingIsNamed()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                // The body is labelled br, which the download must report by name in its failure
                // toast.
                s->write("HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: 4\r\nConnection: close\r\n\r\nabcd");
                s->disconnectFromHost();
            });
        });
        REC_ITEM item;
        item.gid = 79;
        item.setFsize(36 + 178 * 50);
        item.dlurl = u"http://127.0.0.1:%1/rec"_s.arg(server.serverPort());
        QTemporaryDir folder;
        PlaybackSession session(test::services().transport, item, folder.path());
        QStringList toasts;
        connect(&session, &PlaybackSession::toast, this, [&](const QString &text, double) { toasts.append(text); });
        QCoro::waitFor(session.prepare());
        QVERIFY(!session.downloaded());
        QCOMPARE(toasts.constLast(),
                 u"Download audio data failed. The server sent the data in an encoding the console cannot read (br)."_s);
        QVERIFY(!QFile::exists(session.recPath()));
    }

    // Play, pause, Space and the slider do nothing until there is a player: while preparing,
    // after a failed download and after a failed conversion.
    void playWaitsForSomethingToPlay()
    {
        REC_ITEM refused;
        refused.gid = 81;
        refused.dlurl = m_service->apiOrigin() + u"/api/mini/files/rec?gid=1&acct=1&date=2020-01-01&exp=1&sig=00"_s;
        QTemporaryDir folder;
        PlaybackSession failing(test::services().transport, refused, folder.path());
        // Presses every control several times, including the slider and a transmission, to check
        // that none of them starts a player.
        auto pressEverything = [](PlaybackSession &s) {
            for (int i = 0; i < 5; ++i) {
                s.togglePlay();
                s.play();
                s.pause();
            }
            s.sliderStart();
            s.sliderEnd(1.0);
            s.seekBy(5000);
            s.playTransmission(0);
        };
        // Before prepare there is nothing to play yet.
        pressEverything(failing);
        QVERIFY(!failing.canPlay());
        QCoro::waitFor(failing.prepare());
        QVERIFY(!failing.downloaded());
        pressEverything(failing);
        QVERIFY(!failing.isPlaying());

        // The conversion cannot write its file: a folder stands where it goes.
        const std::optional<REC_ITEM> item = stagedItem();
        QVERIFY(item);
        QTemporaryDir blocked;
        // A folder named after the gid with an .amr suffix takes the place of the conversion
        // output in the session folder.
        QVERIFY(QDir(blocked.path()).mkpath(QString::number(item->gid) + u".amr"_s));
        PlaybackSession session(test::services().transport, *item, blocked.path());
        QStringList toasts;
        connect(&session, &PlaybackSession::toast, this, [&](const QString &text, double) { toasts.append(text); });
        pressEverything(session);
        QCoro::waitFor(session.prepare());
        QVERIFY(session.downloaded());
        // The last toast is the conversion's error, matched by its prefix only.
        QVERIFY2(toasts.constLast().startsWith(u"000000000 -> "_s), qPrintable(toasts.join(u'|')));
        QVERIFY(!session.canPlay());
        pressEverything(session);
        QVERIFY(!session.isPlaying());
        QVERIFY(!session.player());
        // With no player, the position stays at the start.
        QCOMPARE(session.positionText(), u"00:00:00"_s);
    }

    // After play or a seek the position shown stays where it was (or goes where the seek went)
    // until the player reports another: it never drops to the start on the way.
    void positionHoldsUntilThePlayerMoves()
    {
        const std::optional<REC_ITEM> item = stagedItem();
        QVERIFY(item);
        QTemporaryDir folder;
        QList<double> shown; // outlives the session, which reports as it goes
        auto played = std::make_unique<PlaybackSession>(test::services().transport, *item, folder.path());
        const auto settle = qScopeGuard([&played] {
            played.reset();
            settleOutput();
        });
        PlaybackSession &s = *played;
        QCoro::waitFor(s.prepare());
        QTRY_VERIFY(s.isPlaying());
        // Records every slider value the session shows from here on.
        connect(&s, &PlaybackSession::changed, this, [&] { shown.append(s.sliderValue()); });

        // Dragged to 6.3 s and let go while playing: 6 s and the console at once.
        s.sliderStart();
        s.sliderMove(6.3);
        shown.clear();
        // Let go at 6.3 s, the slider shows 6.0 at once. That is past block 25 at 5 s, so the
        // speaker is already the console.
        s.sliderEnd(6.3);
        QCOMPARE(s.sliderValue(), 6.0);
        QCOMPARE(s.positionText(), u"00:00:06"_s);
        QCOMPARE(s.speakerText(), u"Console"_s);
        // Waits for playback to pass 7 s. No value shown in the meantime may fall back below 6.0.
        QTRY_VERIFY(s.player()->positionMs() >= 7000);
        QVERIFY(!shown.isEmpty());
        for (const double v : std::as_const(shown))
            QVERIFY2(v >= 6.0, qPrintable(QString::number(v)));

        // Paused, then played again: the position stays until the player moves on.
        s.pause();
        QTRY_VERIFY(!s.isPlaying());
        const double at = s.sliderValue();
        const QString atText = s.positionText();
        const QString speaker = s.speakerText();
        QVERIFY(at >= 7.0);
        shown.clear();
        s.play();
        // play must not reset the shown position before the player reports a new one.
        QCOMPARE(s.sliderValue(), at);
        QCOMPARE(s.positionText(), atText);
        QCOMPARE(s.speakerText(), speaker);
        QTRY_VERIFY(s.isPlaying());
        for (const double v : std::as_const(shown))
            QVERIFY2(v >= at, qPrintable(QString::number(v)));

        // The member's transmission from its start, and a seek of 5 seconds back: there at once.
        s.pause();
        QTRY_VERIFY(!s.isPlaying());
        s.seekBy(-5000);
        // The seek shows at once, within 5 s before the paused position.
        QVERIFY(s.sliderValue() >= at - 5.0 && s.sliderValue() < at);
        s.playTransmission(1);
        // Transmission 1 starts at block 25, and 25 * 200 ms is 5.0 s.
        QCOMPARE(s.sliderValue(), 5.0);
        QCOMPARE(s.speakerText(), u"Console"_s);
        s.playTransmission(0);
        QCOMPARE(s.sliderValue(), 0.0);
        QCOMPARE(s.speakerText(), m_staged.memberName);
        // Leaves before the guard destroys the session and settles the output.
        s.leave();
    }

    // Stops the simulated service once every test has run.
    void cleanupTestCase() { m_service.reset(); }
};

QTEST_GUILESS_MAIN(TestRecordings)
#include "tst_recordings.moc"
