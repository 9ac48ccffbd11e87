// The recording list and the playback screen end to end: the simulated service in-process, two
// vorlink-talk clients (a terminal at 500 Hz, then the console at 1500 Hz) whose talk the
// service records, and the real playback plug-in writing what is played to a WAV file.
#include "clock.h"
#include "console_services.h"
#include "deployment_settings.h"
#include "digest.h"
#include "login_page.h"
#include "main_window.h"
#include "manager.h"
#include "method_channel.h"
#include "my_app.h"
#include "navigator.h"
#include "plugin_host.h"
#include "record_list_page.h"
#include "record_play_page.h"
#include "recording_test_support.h"
#include "routers.h"
#include "settings_store.h"
#include "sim_service.h"
#include "talk/recording_writer.h"
#include "talk/talk_server.h"
#include "toast.h"

#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vorlink;
using namespace Qt::StringLiterals;

namespace {

// Runs the vorlink-talk executable as a separate client for as long as the object lives, so a
// scope around it bounds one transmission.
class TalkPeer {
public:
    explicit TalkPeer(const QStringList &args)
    {
        // Everything the peer prints on standard output is appended to `output`; the process
        // object is the connection's context, so the slot goes when the process goes.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { output += m_process.readAllStandardOutput(); });
        // The executable's path comes from the VORLINK_TALK_EXE build definition; `args` come from
        // peerArgs.
        m_process.start(QStringLiteral(VORLINK_TALK_EXE), args);
    }
    // A peer still running is asked to leave with "quit" on its standard input and given five
    // seconds; only then is it killed, and the second wait reaps it.
    ~TalkPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QByteArray output;

private:
    QProcess m_process;
};

} // namespace

// Setup happens once: start the service, record two transmissions into one group for today, then
// register the routes. Each test then gets a fresh app whose playback output goes to its own WAV
// file.
class TestPlaybackPage : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<sim::SimService> m_service;
    // Path of the deployment file the service writes; the peers read the same file through
    // --deployment.
    QString m_deployment;
    std::unique_ptr<PluginHost> m_plugins;
    std::unique_ptr<MyApp> m_app;
    qint64 m_gid = 0;
    // Uid of the offline device chosen in initTestCase, which talks first with the low tone.
    qint64 m_terminal = 0;
    QString m_terminalName;
    // Today's date by the service's clock as "yyyy-MM-dd", the day the two transmissions were
    // recorded under.
    QString m_today;
    // Counts the tests run so far, so that each test writes to its own played-N.wav.
    int m_run = 0;
    QString m_outPath;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The peer joins m_gid on the in-process talk server, using the ports the service actually
    // bound. It plays `talk` as one transmission, and --exit-after bounds its life if the quit
    // from ~TalkPeer never arrives.
    QStringList peerArgs(qint64 uid, const QString &name, const QString &talk) const
    {
        return {u"--deployment"_s, m_deployment,
                u"--server"_s,     u"127.0.0.1"_s,
                u"--tcp-port"_s,   QString::number(m_service->talk()->tcpPort()),
                u"--udp-port"_s,   QString::number(m_service->talk()->udpPort()),
                u"--aid"_s,        QString::number(test::services().transport->account()->userId()),
                u"--uid"_s,        QString::number(uid),
                u"--gid"_s,        QString::number(m_gid),
                u"--name"_s,       name,
                u"--talk"_s,       talk,
                u"--exit-after"_s, u"60"_s};
    }

    // Counts whole blocks in today's recording of the group: the file size minus 36, divided by
    // 178. A file of 36 + 178 * 20 = 3596 bytes gives 20. A missing file counts as 0.
    qint64 recordedBlocks() const
    {
        const QFileInfo info(
            m_service->talk()->recordings().pathOf(m_gid, QDate::fromString(m_today, u"yyyy-MM-dd"_s)));
        return info.exists() ? (info.size() - 36) / 178 : 0;
    }

    // Writes a two-second tone as WAV and lets one peer talk it. The result is true only if the
    // recording reaches exactly `blocksAfter` blocks, counted over the whole day, not just this
    // talk.
    bool talk(qint64 uid, const QString &name, double hz, qint64 blocksAfter)
    {
        const QString file = path(u"talk-%1.wav"_s.arg(uid));
        if (!rectest::writeFile(file, rectest::wavFile(rectest::tone(hz, 2.0))))
            return false;
        // The peer lives until the function returns; its destructor then ends it after the wait
        // below.
        TalkPeer peer(peerArgs(uid, name, file));
        // Waits until at least `blocksAfter` blocks are there, then requires exactly that many, so
        // a talk that recorded extra blocks fails too.
        return QTest::qWaitFor([&] { return recordedBlocks() >= blocksAfter; }, 30000) &&
               recordedBlocks() == blocksAfter;
    }

    void openApp()
    {
        m_app = std::make_unique<MyApp>(test::services(), u"en"_s);
        // A fade of 0 makes navigator()->open switch pages at once, so currentPage() right after
        // open is the new page.
        m_app->navigator()->setFadeDuration(0);
        m_app->window()->resize(MainWindow::kWidth, MainWindow::kHeight);
        m_app->window()->show();
        // Starts on Routers::errorRoute; every test then opens its own screen through the
        // navigator.
        m_app->start(Routers::errorRoute);
    }

    RecordListPage *openList()
    {
        // Opening the route replaces the current page; a null return means the page there is not a
        // RecordListPage.
        m_app->navigator()->open(u"/recordlist"_s);
        return qobject_cast<RecordListPage *>(m_app->navigator()->currentPage());
    }

    // Opens the playback screen of the group from the list of today.
    RecordPlayPage *openGroupPlayback()
    {
        RecordListPage *list = openList();
        if (!list)
            return nullptr;
        // Chooses today's date, waits for the list to load, then opens every row of m_gid. The
        // page returned is whatever the navigator shows after that, or null on a timeout or a page
        // of another type.
        list->chooseDate(QDate::fromString(m_today, u"yyyy-MM-dd"_s));
        if (!QTest::qWaitFor([list] { return list->model()->state() == RecordListModel::State::Loaded; }, 10000))
            return nullptr;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->items().at(row).gid == m_gid)
                list->openRow(row);
        return qobject_cast<RecordPlayPage *>(m_app->navigator()->currentPage());
    }

    // Asks the playback plug-in for its statistics over the "wavesink" method channel and waits
    // for the answer; the tests read its "open" key.
    static QVariantMap sinkStats()
    {
        const MethodResult r = QCoro::waitFor(MethodChannel(u"wavesink"_s).invokeMethod(u"debugStats"_s));
        return r.value.toMap();
    }

    void screenshot(const QString &name)
    {
        // Screenshots are taken only when VORLINK_SCREENSHOT_DIR is set; toasts are hidden first
        // so they stay out of the picture.
        const QByteArray dir = qgetenv("VORLINK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        Toast::hide();
        QCoreApplication::processEvents();
        QVERIFY(m_app->window()->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // TMPDIR points into the test's own directory, created next, so temporary files of this
        // process and of the peers it starts are removed with it.
        qputenv("TMPDIR", QFile::encodeName(path(u"tmp"_s)));
        QVERIFY(QDir().mkpath(path(u"tmp"_s)));
        qputenv("VORLINK_AUDIO_DEBUG", "1");
        SettingsStore::setFilePath(path(u"settings.ini"_s));
        sim::SimConfig config;
        config.httpPort = 0;
        config.webPort = 0;
        config.talkTcpPort = 0;
        config.talkUdpPort = 0;
        QVERIFY(QDir().mkpath(path(u"sim"_s)));
        // The simulated service keeps its database inside the temporary directory, so every run
        // starts from the data the service creates.
        config.dbPath = path(u"sim/vorlink.db"_s);
        config.chatter = false;
        m_service = std::make_unique<sim::SimService>(config);
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        m_deployment = path(u"deployment.ini"_s);
        QVERIFY2(m_service->writeDeployment(m_deployment, &error), qPrintable(error));
        const auto deployment = DeploymentSettings::load(m_deployment, &error);
        QVERIFY2(deployment, qPrintable(error));
        DeploymentSettings::setCurrent(*deployment);

        m_plugins = std::make_unique<PluginHost>();
        const PluginHost::LoadReport report = m_plugins->loadPlugins(PluginHost::defaultSearchPath());
        // Only the sink plug-in is required here, because playback must go to the file set in
        // VORLINK_AUDIO_OUT.
        QVERIFY2(report.loaded.contains(u"wavesink_plugin"_s), qPrintable(report.failed.join(u'\n')));

        Manager::init();
        Manager *m = test::services().transport;
        m->account()->setAppVersion(u"0.1.0"_s);
        // Signs in over the service's HTTP login with the demo account; a "ret" of 0 is taken as
        // success before the account is signed in.
        const QJsonObject answer =
            QCoro::waitFor(m->getURL(test::services().transport->api()->loginUrl(u"demo@vorlink.test"_s, digest::Md5(u"vorlink1"_s))));
        QCOMPARE(answer.value(u"ret"_s).toInt(-1), 0);
        test::services().transport->account()->signIn(AccountInfo::fromSignInAnswer(answer));
        QCoro::waitFor(test::sharedGroups().reload());
        QCOMPARE(m->account()->userId(), 1); // the console of the demo account talks as 80000001

        // Picks the account's lowest gid that has an offline, enabled member device, and that
        // group's lowest such device uid as the talking terminal.
        const auto rows = m_service->store().query(
            u"SELECT m.gid AS gid, MIN(d.uid) AS quiet FROM group_members m JOIN devices d ON d.uid = m.uid "
            "JOIN talk_groups g ON g.id = m.gid WHERE g.account_id = ? AND d.online = 0 AND d.disabled = 0 "
            "GROUP BY m.gid ORDER BY m.gid LIMIT 1"_s,
            {m->account()->userId()});
        QVERIFY(rows && !rows->isEmpty());
        m_gid = rows->constFirst().value(u"gid"_s).toLongLong();
        m_terminal = rows->constFirst().value(u"quiet"_s).toLongLong();
        const auto names = m_service->store().query(u"SELECT name FROM devices WHERE uid = ?"_s, {m_terminal});
        QVERIFY(names && !names->isEmpty());
        m_terminalName = names->constFirst().value(u"name"_s).toString();
        // The date comes from m_service->now(), not the local clock, so it matches the day the
        // service files the recordings under.
        m_today = QDateTime::fromSecsSinceEpoch(m_service->now()).date().toString(u"yyyy-MM-dd"_s);

        // The terminal talks a low tone, then the console a high one; the service records both.
        QVERIFY(talk(m_terminal, m_terminalName, 500, 10));
        QVERIFY(talk(80000001, u"Console"_s, 1500, 20));

        // Routes are registered only once the recording exists, before any test opens a page.
        registerPageRoutes(Routers::instance(), test::services());
    }

    void init()
    {
        m_outPath = path(u"played-%1.wav"_s.arg(++m_run));
        // The output path is set before the app is made, so the sink of this test writes to
        // played-N.wav.
        qputenv("VORLINK_AUDIO_OUT", "file:" + QFile::encodeName(m_outPath));
        openApp();
    }

    void cleanup()
    {
        Toast::hide();
        m_app.reset();
        // The sink must have closed before the next test starts, so the next played file starts
        // fresh.
        QTRY_VERIFY(!sinkStats().value(u"open"_s).toBool());
    }

    void cleanupTestCase()
    {
        m_app.reset();
        // The app goes first, then the plug-ins it used, then the service they talked to.
        m_plugins.reset();
        m_service.reset();
    }

    void listShowsTheDay()
    {
        RecordListPage *list = openList();
        QVERIFY(list);
        QLabel *placeholder = list->placeholder();
        QVERIFY(placeholder);
        // Nothing under the button until a day is chosen.
        QVERIFY(!placeholder->isVisibleTo(list));
        // Before a date is chosen, neither the list nor the placeholder is shown.
        QVERIFY(!list->listView()->isVisibleTo(list));
        QCOMPARE(list->dateButton()->text(), u"Select date"_s);
        // The first picker shows today even when it is cancelled.
        QTest::mouseClick(list->dateButton(), Qt::LeftButton);
        QTRY_VERIFY(list->datePicker());
        QCOMPARE(list->dateButton()->text(), clock::getNow());
        list->datePicker()->reject();
        QTRY_VERIFY(!list->datePicker());
        QVERIFY(!placeholder->isVisibleTo(list));

        list->chooseDate(QDate::fromString(m_today, u"yyyy-MM-dd"_s));
        QTRY_COMPARE(list->model()->state(), RecordListModel::State::Loaded);
        QVERIFY(list->listView()->isVisibleTo(list));
        QVERIFY(!placeholder->isVisibleTo(list));
        const auto &items = list->model()->items();
        const auto it =
            std::find_if(items.cbegin(), items.cend(), [this](const REC_ITEM &r) { return r.gid == m_gid; });
        QVERIFY(it != items.cend());
        // 20 blocks: 36 + 178 * 20 = 3596 bytes. The length text shows the two two-second
        // transmissions as four seconds.
        QCOMPARE(it->fsize, 36 + 178 * 20);
        QCOMPARE(it->lengthText, u"00:00:04"_s);
        screenshot(u"recordings-list.png"_s);

        // A day without recordings: "Empty".
        list->chooseDate(QDate(2001, 1, 1));
        QTRY_COMPARE(list->model()->state(), RecordListModel::State::Loaded);
        QCOMPARE(placeholder->text(), u"Empty"_s);
        QVERIFY(!list->listView()->isVisibleTo(list));
    }

    void playsTheRecordedTalk()
    {
        RecordPlayPage *page = openGroupPlayback();
        QVERIFY(page);
        PlaybackSession *s = page->session();
        // Seen while playing: position and speaker, recorded as they change.
        QList<std::pair<qint64, QString>> seen;
        // Samples are taken only on `changed` signals while playing, pairing the player's position
        // with the speaker shown.
        const QMetaObject::Connection watch = connect(s, &PlaybackSession::changed, this, [&] {
            if (s->player() && s->isPlaying())
                seen.append({s->player()->positionMs(), s->speakerText()});
        });
        // Disconnects on every exit, including a failed QVERIFY, since the slot captures locals of
        // this function.
        const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
        QTRY_VERIFY_WITH_TIMEOUT(s->isPlaying(), 15000);
        QCOMPARE(s->totalText(), u"00:00:04"_s);
        // 6 + 130 * 20 = 2606 bytes: a six-byte "#!AMR\n" header and 130 bytes per block, as the
        // startsWith check below confirms.
        QCOMPARE(s->amrByteCount(), 6 + 130 * 20);
        QVERIFY(!page->playButton()->isEnabled());
        QVERIFY(page->pauseButton()->isEnabled());

        // The transmissions: the terminal, then the console, two seconds each.
        QAbstractItemModel *tm = page->transmissionList()->model();
        QCOMPARE(tm->rowCount(), 2);
        QCOMPARE(tm->index(0, 0).data(TransmissionModel::SpeakerRole).toString(), m_terminalName);
        QCOMPARE(tm->index(1, 0).data(TransmissionModel::SpeakerRole).toString(), u"Console"_s);
        QCOMPARE(tm->index(0, 0).data(TransmissionModel::DurationRole).toString(), u"2.0 s"_s);
        QCOMPARE(tm->index(1, 0).data(TransmissionModel::DurationRole).toString(), u"2.0 s"_s);
        // The first row becomes current early in playback and the second by its end, following the
        // position.
        QTRY_VERIFY(tm->index(0, 0).data(TransmissionModel::CurrentRole).toBool());
        screenshot(u"recordings-playback.png"_s);
        QTRY_VERIFY_WITH_TIMEOUT(tm->index(1, 0).data(TransmissionModel::CurrentRole).toBool(), 10000);

        // The end: back to the start, paused.
        QTRY_VERIFY_WITH_TIMEOUT(!s->isPlaying(), 10000);
        QCOMPARE(s->positionText(), u"00:00:00"_s);
        QCOMPARE(page->positionLabel()->text(), u"00:00:00"_s);
        QCOMPARE(page->slider()->value(), 0);
        QVERIFY(page->playButton()->isEnabled());
        QVERIFY(!page->pauseButton()->isEnabled());
        QCOMPARE(s->player()->positionMs(), 0);

        // The speaker followed the position.
        QVERIFY(seen.size() >= 4);
        // Positions below 2000 ms must show the terminal's name and later ones "Console". The
        // any_of check makes sure the second half was seen too.
        for (const auto &[ms, speaker] : seen)
            QCOMPARE(speaker, ms < 2000 ? m_terminalName : u"Console"_s);
        QVERIFY(std::any_of(seen.cbegin(), seen.cend(), [](const auto &p) { return p.first >= 2000; }));

        // What was heard: the generated file decoded, the low tone and then the high one.
        QTRY_VERIFY(!sinkStats().value(u"open"_s).toBool());
        const QByteArray played = rectest::readFile(m_outPath);
        const QList<qint16> samples = rectest::wavSamples(played);
        // Four seconds at 8000 samples a second. The first window, samples 2000 to 13999, lies in
        // the terminal's half and the second, 18000 to 29999, in the console's. Both keep clear of
        // the change at sample 16000.
        QCOMPARE(samples.size(), 4 * 8000);
        const QList<qint16> first = samples.mid(2000, 12000), second = samples.mid(18000, 12000);
        QVERIFY(rectest::powerAt(first, 500) > 20 * rectest::powerAt(first, 1500));
        QVERIFY(rectest::powerAt(second, 1500) > 20 * rectest::powerAt(second, 500));
        const QString decoded = path(u"decoded.wav"_s);
        // writeWavFromAmr returns an empty string on success, otherwise the error text.
        QCOMPARE(writeWavFromAmr(s->amrPath(), decoded), QString());
        // Past the 44-byte WAV header, the played samples equal the decoded AMR samples exactly.
        QVERIFY(rectest::readFile(decoded).mid(44) == played.mid(44));

        // Saving: the AMR file, the whole recording as WAV, and the console's transmission.
        const QList<std::tuple<RecordPlayPage::SaveKind, int, QString>> saves{
            {RecordPlayPage::SaveKind::Amr, -1, path(u"saved.amr"_s)},
            {RecordPlayPage::SaveKind::Wav, -1, path(u"saved.wav"_s)},
            {RecordPlayPage::SaveKind::TransmissionWav, 1, path(u"console.wav"_s)}};
        for (const auto &[kind, row, target] : saves) {
            QFileDialog *dialog = page->openSaveDialog(kind, row);
            QVERIFY(dialog);
            // The "-" values tell a `saved` signal not yet sent apart from one sent with an empty
            // error.
            QString savedPath = u"-"_s, savedError = u"-"_s;
            const QMetaObject::Connection c =
                connect(page, &RecordPlayPage::saved, this, [&](const QString &p, const QString &e) {
                    savedPath = p;
                    savedError = e;
                });
            const auto forget = qScopeGuard([c] { disconnect(c); });
            dialog->selectFile(target);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, as its buttons call it
            QTRY_COMPARE(savedPath, target);
            QCOMPARE(savedError, QString());
        }
        const QByteArray amr = rectest::readFile(path(u"saved.amr"_s));
        QVERIFY(amr.startsWith("#!AMR\n"));
        QVERIFY(amr == rectest::readFile(s->amrPath()));
        QVERIFY(rectest::readFile(path(u"saved.wav"_s)) == rectest::readFile(decoded));
        const QList<qint16> console = rectest::wavSamples(rectest::readFile(path(u"console.wav"_s)));
        // Row 1 is the console's transmission alone: two seconds, 16000 samples, the high tone.
        QCOMPARE(console.size(), 2 * 8000);
        QVERIFY(rectest::powerAt(console, 1500) > 20 * rectest::powerAt(console, 500));
    }

    void keysSliderAndRows()
    {
        RecordPlayPage *page = openGroupPlayback();
        QVERIFY(page);
        PlaybackSession *s = page->session();
        QTRY_VERIFY_WITH_TIMEOUT(s->isPlaying(), 15000);
        // The window is activated and the page focused so key clicks sent to the page reach its
        // key handling.
        page->activateWindow();
        page->setFocus();
        // Space pauses and plays.
        QTest::keyClick(page, Qt::Key_Space);
        QTRY_VERIFY(!s->isPlaying());
        QVERIFY(page->playButton()->isEnabled());
        const qint64 paused = s->player()->positionMs();
        QTest::keyClick(page->slider(), Qt::Key_Right);
        // Right moves ahead 5000 ms, clamped to 3999 and rounded down to 20 ms. From a pause at
        // 1200 ms: min(6200, 3999) = 3999, 3999 / 20 * 20 = 3980.
        QCOMPARE(s->player()->positionMs(), std::min<qint64>(paused + 5000, 3999) / 20 * 20);
        QTest::keyClick(page, Qt::Key_Left);
        QCOMPARE(s->player()->positionMs(), 0);

        // Dragging the slider pauses, shows the dragged second and seeks there on release.
        s->sliderStart();
        s->sliderMove(2.6);
        QCOMPARE(s->positionText(), u"00:00:02"_s);
        QCOMPARE(s->speakerText(), u"Console"_s);
        s->sliderEnd(2.6);
        QVERIFY(s->isPlaying());
        QVERIFY(s->player()->positionMs() >= 2000);
        // Space sent to the transmission list pauses as well, so the list does not take Space for
        // itself.
        QTest::keyClick(page->transmissionList(), Qt::Key_Space);
        QTRY_VERIFY(!s->isPlaying());

        // A click on a row plays that transmission from its start.
        const QRect first = page->transmissionList()->visualRect(page->transmissionList()->model()->index(0, 0));
        QTest::mouseClick(page->transmissionList()->viewport(), Qt::LeftButton, {}, first.center());
        QTRY_VERIFY(s->isPlaying());
        QVERIFY(s->player()->positionMs() < 2000);
        QCOMPARE(s->transmissions()->current(), 0);

        // Going back stops the sound at once.
        QCoro::waitFor(page->_back());
        QTRY_VERIFY(!sinkStats().value(u"open"_s).toBool());
    }

    void spaceAtOnceAndOften()
    {
        RecordPlayPage *page = openGroupPlayback();
        QVERIFY(page);
        PlaybackSession *s = page->session();
        page->activateWindow();
        page->setFocus();
        // Space before anything is there to play, over and over until the player is set up:
        // nothing happens, and play stays off meanwhile.
        QVERIFY(!s->player());
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(page, Qt::Key_Space);
            QTest::keyClick(page->slider(), Qt::Key_Space);
        }
        QVERIFY(!page->playButton()->isEnabled());
        QVERIFY(!page->pauseButton()->isEnabled());
        bool playStayedOff = true;
        // Keeps pressing Space until the player exists, noting each time that play stayed
        // disabled.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (!s->player()) {
                    playStayedOff = playStayedOff && !page->playButton()->isEnabled();
                    QTest::keyClick(page, Qt::Key_Space);
                }
                return s->player() != nullptr;
            },
            15000));
        QVERIFY(playStayedOff);
        // Set up, it plays once by itself; then each Space turns it over.
        QTRY_VERIFY(s->isPlaying());
        // Starting from playing, 21 presses, an odd number, leave it paused; one more plays again.
        for (int i = 0; i < 21; ++i)
            QTest::keyClick(page, Qt::Key_Space);
        QVERIFY(!s->isPlaying());
        QVERIFY(page->playButton()->isEnabled());
        QTest::keyClick(page, Qt::Key_Space);
        QVERIFY(s->isPlaying());
        QVERIFY(page->pauseButton()->isEnabled());
        // Once playing, the sink is opened.
        QTRY_VERIFY(sinkStats().value(u"open"_s).toBool());
    }

    void sliderDragSeeksToTheWholeSecond()
    {
        // A demo day of the group, generated by the service: minutes long.
        RecordListPage *list = openList();
        QVERIFY(list);
        QDate day = QDate::fromString(m_today, u"yyyy-MM-dd"_s);
        REC_ITEM item;
        // Searches up to ten earlier days of service-generated data for a recording over 100
        // blocks. A gid of 0 means none found yet.
        for (int back = 1; back <= 10 && item.gid == 0; ++back) {
            list->chooseDate(day.addDays(-back));
            QTRY_VERIFY(list->model()->state() == RecordListModel::State::Loaded);
            for (const REC_ITEM &r : list->model()->items())
                if (r.fsize > 36 + 178 * 100 && item.gid == 0)
                    item = r;
        }
        QVERIFY(item.gid > 0);
        m_app->navigator()->open(u"/playback"_s, QVariant::fromValue(item));
        auto *page = qobject_cast<RecordPlayPage *>(m_app->navigator()->currentPage());
        QVERIFY(page);
        PlaybackSession *s = page->session();
        QTRY_VERIFY_WITH_TIMEOUT(s->isPlaying(), 15000);
        s->sliderStart();
        // Starting a drag stops playback, either in the session or in the player.
        QVERIFY(!s->isPlaying() || !s->player()->playing());
        s->sliderMove(7.6);
        QCOMPARE(s->positionText(), u"00:00:07"_s);
        // Dragging to 7.6 s shows and holds the whole second 7; releasing seeks to exactly 7000
        // ms, then playback moves on past it.
        QCOMPARE(s->sliderValue(), 7.0);
        s->sliderEnd(7.6);
        QCOMPARE(s->player()->positionMs(), 7000);
        QTRY_VERIFY(s->isPlaying());
        QTRY_VERIFY(s->player()->positionMs() > 7000);
        QVERIFY(!s->speakerText().isEmpty());
        QVERIFY(!s->timeText().isEmpty());
    }
};

// QTEST_MAIN creates the application object the tests use, then runs every private slot of
// TestPlaybackPage.
QTEST_MAIN(TestPlaybackPage)
#include "tst_playback_page.moc"
