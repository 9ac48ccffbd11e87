// The talk screen end to end: the simulated service in-process (free ports, no chatter), a
// vorlink-talk peer in the same group as a separate process, and the real capture and playback
// plug-ins reading and writing WAV files. The audio facades are wrapped only to count the calls
// and chunks that pass through them.
#include "assets.h"
#include "audio_devices.h"
#include "audio_devices_idle.h"
#include "audio_host.h"
#include "audio_wave.h"
#include "call_figures_panel.h"
#include "last_heard_model.h"
#include "console_services.h"
#include "deployment_settings.h"
#include "dialog_barrier.h"
#include "digest.h"
#include "group_members.h"
#include "login_page.h"
#include "main_window.h"
#include "manager.h"
#include "messages.h"
#include "my_app.h"
#include "my_check_box.h"
#include "navigator.h"
#include "pcm_test_support.h"
#include "plugin_host.h"
#include "poc_page.h"
#include "routers.h"
#include "setting_page.h"
#include "settings_store.h"
#include "settle.h"
#include "sim_service.h"
#include "talk/talk_server.h"
#include "talk_at_once_row.h"
#include "talk_preferences.h"
#include "talk_session.h"
#include "toast.h"
#include "wave_sink.h"
#include "wave_source.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

#include <cmath>

using namespace vorlink;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRate = 8000;

using pcmtest::powerAt;
using pcmtest::tone;
using pcmtest::wavFile;

// The samples of a 16-bit mono WAV file, empty when it is not one.
QList<qint16> readWav(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? pcmtest::wavSamples(f.readAll()) : QList<qint16>();
}

int loudSamples(const QList<qint16> &samples)
{
    return int(std::count_if(samples.cbegin(), samples.cend(), [](qint16 s) { return std::abs(s) > 2000; }));
}

// The real capture facade, counting what passes.
class CountingSource : public WaveSourcePlatform {
public:
    QCoro::Task<MethodResult> startRecord(DataHandler onData) override
    {
        ++starts;
        running = true;
        DataHandler counted = [this, onData](const QByteArray &chunk) {
            ++chunks;
            onData(chunk);
        };
        const MethodResult result = co_await m_real.startRecord(std::move(counted));
        co_return result;
    }
    QCoro::Task<MethodResult> stopRecord() override
    {
        ++stops;
        running = false;
        const MethodResult result = co_await m_real.stopRecord();
        co_return result;
    }
    void reset() { starts = stops = chunks = 0; }
    int starts = 0, stops = 0, chunks = 0;
    bool running = false;

private:
    MethodChannelWaveSource m_real;
};

class CountingSink : public WaveSinkPlatform {
public:
    QCoro::Task<MethodResult> start() override
    {
        ++starts;
        const MethodResult result = co_await m_real.start();
        co_return result;
    }
    QCoro::Task<MethodResult> play(const QByteArray &pcm) override
    {
        ++plays;
        const MethodResult result = co_await m_real.play(pcm);
        co_return result;
    }
    QCoro::Task<MethodResult> stop() override
    {
        ++stops;
        const MethodResult result = co_await m_real.stop();
        co_return result;
    }
    void reset() { starts = stops = plays = 0; }
    int starts = 0, stops = 0, plays = 0;

private:
    MethodChannelWaveSink m_real;
};

class TalkPeer {
public:
    explicit TalkPeer(const QStringList &args)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { output += m_process.readAllStandardOutput(); });
        m_process.start(QStringLiteral(VORLINK_TALK_EXE), args);
    }
    ~TalkPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool waitFor(const QByteArray &text, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return output.contains(text) || m_process.state() == QProcess::NotRunning; },
                               timeoutMs) &&
               output.contains(text);
    }
    void command(const QByteArray &line) { m_process.write(line + '\n'); }
    bool quit()
    {
        command("quit");
        return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 10000);
    }
    QByteArray output;

private:
    QProcess m_process;
};

QByteArray peerEvent(const char *name, qint64 uid)
{
    return QByteArray(R"("event":")") + name + QByteArray(R"(","uid":)") + QByteArray::number(uid);
}

QStringList titles(const QList<GROUP> &groups)
{
    QStringList out;
    for (const GROUP &g : groups)
        out << g.title;
    return out;
}

// What the talk screen's group list shows, read through its view.
QStringList shownTitles(const QAbstractItemView *list)
{
    QStringList out;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        out << list->model()->index(i, 0).data().toString();
    return out;
}

int rowOfGid(const QAbstractItemView *list, qint64 gid)
{
    for (int i = 0; i < list->model()->rowCount(); ++i)
        if (list->model()->index(i, 0).data(GroupListModel::GidRole).toLongLong() == gid)
            return i;
    return -1;
}

QList<int> selectedRows(const QAbstractItemView *list)
{
    QList<int> rows;
    for (const QModelIndex &index : list->selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

QImage picture(const QIcon &icon)
{
    return icon.pixmap(QSize(22, 22), 1.0).toImage();
}

// The rows drawn with the star, the joined group's picture.
QList<int> starredRows(const QAbstractItemView *list)
{
    const QImage star = picture(assetIcon(u"images/star.png"_s));
    QList<int> rows;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        if (picture(list->model()->index(i, 0).data(Qt::DecorationRole).value<QIcon>()) == star)
            rows << i;
    return rows;
}

} // namespace

class TestPocPage : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<sim::SimService> m_service;
    sim::SimConfig m_config;
    QString m_deploymentFile;
    std::unique_ptr<PluginHost> m_plugins;
    std::unique_ptr<AudioHost> m_audioHost;
    std::unique_ptr<MyApp> m_app;
    CountingSource *m_source = nullptr;
    CountingSink *m_sink = nullptr;
    qint64 m_gid = 0;
    QString m_gname;
    qint64 m_peerUid = 0;
    qint64 m_selfUid = 0;
    QString m_inPath;
    QString m_outPath;
    int m_run = 0;

    bool startService()
    {
        m_service = std::make_unique<sim::SimService>(m_config);
        QString error;
        if (!m_service->start(&error)) {
            qWarning() << error;
            return false;
        }
        return true;
    }

    QStringList peerArgs(const QString &name) const
    {
        return {u"--deployment"_s, m_deploymentFile,
                u"--server"_s,     u"127.0.0.1"_s,
                u"--tcp-port"_s,   QString::number(m_service->talk()->tcpPort()),
                u"--udp-port"_s,   QString::number(m_service->talk()->udpPort()),
                u"--aid"_s,        QString::number(test::services().transport->account()->userId()),
                u"--uid"_s,        QString::number(m_peerUid),
                u"--gid"_s,        QString::number(m_gid),
                u"--name"_s,       name,
                u"--exit-after"_s, u"120"_s};
    }

    // Creates groups through the web API as the create-groups screen does and reloads the
    // shared list.
    static bool addGroups(const QString &name, int count)
    {
        Manager *m = test::services().transport;
        ApiParams params;
        params.append({u"user_id"_s, 0});
        params.append({u"name"_s, name});
        params.append({u"count"_s, count});
        const QJsonObject answer = QCoro::waitFor(m->getURL(m->GET_API_URL(u"addGroup"_s, params)));
        if (!Manager::isSuccess(answer))
            return false;
        QCoro::waitFor(test::sharedGroups().reload());
        return true;
    }

    // Starts the console on "/error" and opens the talk screen on top of it.
    PocPage *openPoc(const RouteParams &params)
    {
        m_app = std::make_unique<MyApp>(test::services(), u"en"_s);
        m_app->navigator()->setFadeDuration(0);
        m_app->window()->resize(MainWindow::kWidth, MainWindow::kHeight);
        m_app->window()->show();
        m_app->start(Routers::errorRoute);
        m_app->navigator()->open(routeName(u"/poc"_s, params));
        auto *page = qobject_cast<PocPage *>(m_app->navigator()->currentPage());
        if (page && !QTest::qWaitFor([page] { return page->isOpened(); }, 10000))
            return nullptr;
        return page;
    }
    PocPage *openGroup()
    {
        PocPage *page = openPoc({{u"gid"_s, QString::number(m_gid)}, {u"gname"_s, m_gname}});
        if (page && !QTest::qWaitFor([page] { return page->loggedIn(); }, 15000))
            return nullptr;
        return page;
    }
    static int memberIndex(PocPage *page, qint64 uid)
    {
        for (int i = 0; i < page->members().size(); ++i)
            if (page->members().at(i).uid == uid)
                return i;
        return -1;
    }
    // How often the peer saw `event` for the console.
    int peerSaw(const TalkPeer &peer, const char *event) const { return int(peer.output.count(peerEvent(event, m_selfUid))); }
    qint64 floorHolder() const { return m_service->talk()->floorHolder(m_gid); }

    void press(PocPage *page, bool space)
    {
        if (space) {
            page->activateWindow();
            page->setFocus();
            QTest::keyPress(page, Qt::Key_Space);
            // The key's auto-repeat while it is held presses nothing again.
            for (int i = 0; i < 3; ++i) {
                QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s, true);
                QCoreApplication::sendEvent(page, &repeat);
                QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, u" "_s, true);
                QCoreApplication::sendEvent(page, &repeatUp);
            }
        } else {
            QTest::mousePress(page->pttButton(), Qt::LeftButton);
        }
    }
    void release(PocPage *page, bool space)
    {
        if (space)
            QTest::keyRelease(page, Qt::Key_Space);
        else
            QTest::mouseRelease(page->pttButton(), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SettingsStore::setFilePath(m_dir.filePath(u"settings.ini"_s));
        m_config.httpPort = 0;
        m_config.webPort = 0;
        m_config.talkTcpPort = 0;
        m_config.talkUdpPort = 0;
        // A database file rather than memory, so that the service can be stopped and started again
        // with the same talk keys.
        QVERIFY(QDir().mkpath(m_dir.filePath(u"sim"_s)));
        m_config.dbPath = m_dir.filePath(u"sim/vorlink.db"_s);
        m_config.chatter = false;
        QVERIFY(startService());
        m_deploymentFile = m_dir.filePath(u"deployment.ini"_s);
        QString error;
        QVERIFY2(m_service->writeDeployment(m_deploymentFile, &error), qPrintable(error));
        const auto deployment = DeploymentSettings::load(m_deploymentFile, &error);
        QVERIFY2(deployment, qPrintable(error));
        DeploymentSettings::setCurrent(*deployment);

        m_plugins = std::make_unique<PluginHost>();
        const PluginHost::LoadReport report = m_plugins->loadPlugins(PluginHost::defaultSearchPath());
        QVERIFY2(report.loaded.contains(u"wavesource_plugin"_s) && report.loaded.contains(u"wavesink_plugin"_s),
                 qPrintable(report.failed.join(u'\n')));
        m_audioHost = std::make_unique<AudioHost>();
        auto source = std::make_unique<CountingSource>();
        m_source = source.get();
        WaveSource::setInstance(std::move(source));
        auto sink = std::make_unique<CountingSink>();
        m_sink = sink.get();
        WaveSink::setInstance(std::move(sink));

        // Signed in as the demo account.
        Manager::init();
        Manager *m = test::services().transport;
        m->account()->setAppVersion(u"0.1.0"_s);
        const QJsonObject answer =
            QCoro::waitFor(m->getURL(test::services().transport->api()->loginUrl(u"demo@vorlink.test"_s, digest::Md5(u"vorlink1"_s))));
        QCOMPARE(answer.value(u"ret"_s).toInt(-1), 0);
        test::services().transport->account()->signIn(AccountInfo::fromSignInAnswer(answer));
        QVERIFY(m->account()->userId() > 0);
        QCoro::waitFor(test::sharedGroups().reload());
        QVERIFY(!test::sharedGroups().isEmpty());
        QCOMPARE(titles(test::sharedGroups()), (QStringList{u"Warehouse"_s, u"Patrol A"_s, u"Patrol B"_s, u"Drivers"_s,
                                                            u"Maintenance"_s, u"All hands"_s}));
        // The joined group is told by its picture.
        QVERIFY(!picture(assetIcon(u"images/star.png"_s)).isNull());
        QVERIFY(picture(assetIcon(u"images/star.png"_s)) != picture(assetIcon(u"images/group.png"_s)));
        m_selfUid = m->account()->userId() + 80000000LL;

        // A group of the account with a member that is not online: the peer takes its place.
        const auto rows = m_service->store().query(
            u"SELECT m.gid AS gid, MIN(d.uid) AS quiet FROM group_members m JOIN devices d ON d.uid = m.uid "
            "JOIN talk_groups g ON g.id = m.gid WHERE g.account_id = ? AND d.online = 0 AND d.disabled = 0 "
            "GROUP BY m.gid ORDER BY m.gid LIMIT 1"_s,
            {m->account()->userId()});
        QVERIFY(rows && !rows->isEmpty());
        m_gid = rows->constFirst().value(u"gid"_s).toLongLong();
        m_peerUid = rows->constFirst().value(u"quiet"_s).toLongLong();
        for (const GROUP &g : test::sharedGroups())
            if (g.gid == m_gid)
                m_gname = g.title;
        QVERIFY(!m_gname.isEmpty());

        registerPageRoutes(Routers::instance(), test::services());
    }

    void init()
    {
        // Fresh capture and playback files for each test: the console talks a 1000 Hz tone.
        ++m_run;
        m_inPath = m_dir.filePath(u"console-in-%1.wav"_s.arg(m_run));
        m_outPath = m_dir.filePath(u"console-out-%1.wav"_s.arg(m_run));
        QFile in(m_inPath);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(wavFile(tone(1000, 30)));
        in.close();
        qputenv("VORLINK_AUDIO_IN", "file:" + m_inPath.toLocal8Bit());
        qputenv("VORLINK_AUDIO_OUT", "file:" + m_outPath.toLocal8Bit());
        m_source->reset();
        m_sink->reset();
    }

    void cleanup()
    {
        Toast::hide();
        m_app.reset();
        // The screen's devices close after it is gone; the next test starts with them closed.
        QTRY_VERIFY(test::audioDevicesIdle());
        QVERIFY(vorlink::test::settle(qApp));
    }

    void cleanupTestCase()
    {
        m_app.reset();
        m_audioHost.reset();
    }

    void opensWithoutGroup()
    {
        PocPage *page = openPoc({});
        QVERIFY(page);
        QCOMPARE(page->title(), u"..."_s);
        QCOMPARE(page->bannerText(), u"..."_s);
        QCOMPARE(page->memberTiles()->count(), 0);
        QCOMPARE(page->onlineText(), u"Online: 0"_s);
        // The Chinese interface keeps its own text.
        Messages::setLanguage(u"zh"_s);
        const QString chinese = page->onlineText();
        Messages::setLanguage(u"en"_s);
        QCOMPARE(chinese, u"在线：0"_s);
        // The opening is over (it would join the group next).
        QTRY_VERIFY(page->session()->isOpened());
        QVERIFY(!page->session()->server());
        QVERIFY(!m_service->talk()->onlineMembers(m_gid).contains(m_selfUid));
        QVERIFY(!page->loggedIn());

        // Choosing a group on the left joins it.
        QListView *list = page->groupList();
        QCOMPARE(shownTitles(list), titles(test::sharedGroups()));
        QVERIFY(!list->selectionModel()->hasSelection());
        QCOMPARE(starredRows(list), QList<int>());
        const int row = rowOfGid(list, m_gid);
        QVERIFY(row >= 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        QCOMPARE(selectedRows(list), QList<int>{row});
        QCOMPARE(starredRows(list), QList<int>{row});
        QVERIFY(QTest::qWaitFor([page] { return page->loggedIn(); }, 15000));
        QCOMPARE(page->gid(), int(m_gid));
        QCOMPARE(page->title(), m_gname);
        QCOMPARE(page->titleLabel()->text(), m_gname);
        QCOMPARE(page->bannerText(), u"Normal Mode"_s);
    }

    void chooseGroupWithKeys_data()
    {
        QTest::addColumn<QString>("keys"); // d Down, u Up
        QTest::addColumn<QString>("title");
        QTest::newRow("down starts at the first") << u"d"_s << u"Warehouse"_s;
        QTest::newRow("down and up") << u"dddu"_s << u"Patrol A"_s;
        QTest::newRow("up starts at the last") << u"u"_s << u"All hands"_s;
        QTest::newRow("kept within the list") << u"dddddddddd"_s << u"All hands"_s;
        QTest::newRow("back to the top") << u"dduuuu"_s << u"Warehouse"_s;
    }

    // The screen keeps the keyboard (the space bar is the button): Up and Down move the highlight
    // through the groups, Enter joins the highlighted one.
    void chooseGroupWithKeys()
    {
        QFETCH(QString, keys);
        QFETCH(QString, title);
        PocPage *page = openPoc({});
        QVERIFY(page);
        QListView *list = page->groupList();
        QCOMPARE(list->focusPolicy(), Qt::NoFocus);
        for (QChar key : keys)
            QTest::keyClick(page, key == u'd' ? Qt::Key_Down : Qt::Key_Up);
        const int row = shownTitles(list).indexOf(title);
        QVERIFY(row >= 0);
        QCOMPARE(selectedRows(list), QList<int>{row});
        // Only highlighted: nothing is joined yet.
        QCOMPARE(page->gid(), 0);
        QCOMPARE(starredRows(list), QList<int>());

        QTest::keyClick(page, Qt::Key_Return);
        const GROUP &chosen = test::sharedGroups().at(row);
        QCOMPARE(chosen.title, title);
        QCOMPARE(page->gid(), chosen.gid);
        QCOMPARE(page->title(), title);
        QCOMPARE(selectedRows(list), QList<int>{row});
        QCOMPARE(starredRows(list), QList<int>{row});
    }

    // A group renamed, created or dismissed while the talk screen is open, by the group screens'
    // own requests, shows in the screen's list in place: the same view, no reset, the joined group
    // still highlighted and starred, and its new name as the screen's title.
    void followsTheSharedGroupList()
    {
        Manager *m = test::services().transport;
        const QStringList demo = titles(test::sharedGroups());
        QVERIFY(addGroups(u"Relay"_s, 2));
        QCOMPARE(titles(test::sharedGroups()), demo + QStringList({u"Relay1"_s, u"Relay2"_s}));
        const GROUP relay1 = test::sharedGroups().at(demo.size());
        const GROUP relay2 = test::sharedGroups().at(demo.size() + 1);
        // The groups of this test go again whatever happens, so the other tests see the demo list.
        const auto restore = qScopeGuard([m, demo] {
            for (const GROUP &g : test::sharedGroups().list().mid(demo.size())) {
                GroupMembers group(test::services(), g.gid, g.title);
                QCoro::waitFor(group.dismiss());
            }
            QCoro::waitFor(test::sharedGroups().reload());
        });

        PocPage *page = openPoc({{u"gid"_s, QString::number(relay2.gid)}, {u"gname"_s, relay2.title}});
        QVERIFY(page);
        QListView *const list = page->groupList();
        QAbstractItemModel *const model = list->model();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
        const QPersistentModelIndex joined = model->index(demo.size() + 1, 0);
        const auto shows = [&](const QStringList &expected, int joinedRow) {
            QCOMPARE(page->groupList(), list);
            QCOMPARE(list->model(), model);
            QCOMPARE(shownTitles(list), expected);
            QCOMPARE(joined.row(), joinedRow);
            QCOMPARE(selectedRows(list), QList<int>{joinedRow});
            QCOMPARE(starredRows(list), QList<int>{joinedRow});
            QCOMPARE(resets.count(), 0);
            QCOMPARE(layouts.count(), 0);
        };
        shows(demo + QStringList{u"Relay1"_s, u"Relay2"_s}, demo.size() + 1);
        if (QTest::currentTestFailed())
            return;

        // Renamed on its member screen.
        GroupMembers joinedGroup(test::services(), relay2.gid, relay2.title);
        QVERIFY(QCoro::waitFor(joinedGroup.rename(u"Relay Night"_s)).ok);
        // The rename reaches the shared list, and so the talk screen.
        QTRY_COMPARE(joined.data().toString(), u"Relay Night"_s);
        shows(demo + QStringList{u"Relay1"_s, u"Relay Night"_s}, demo.size() + 1);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(page->title(), u"Relay Night"_s);
        QCOMPARE(page->titleLabel()->text(), u"Relay Night"_s);

        // Created as the create-groups screen does: the request, then the shared list reloaded.
        QVERIFY(addGroups(u"Relay3"_s, 1));
        shows(demo + QStringList{u"Relay1"_s, u"Relay Night"_s, u"Relay3"_s}, demo.size() + 1);
        if (QTest::currentTestFailed())
            return;

        // Dismissed on its member screen, then the shared list reloaded as the group list does.
        // The row above the joined group goes: the highlight and the star move up with it.
        GroupMembers above(test::services(), relay1.gid, relay1.title);
        QVERIFY(QCoro::waitFor(above.dismiss()).ok);
        QCoro::waitFor(test::sharedGroups().reload());
        shows(demo + QStringList{u"Relay Night"_s, u"Relay3"_s}, demo.size());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(page->gid(), relay2.gid);
        QCOMPARE(page->title(), u"Relay Night"_s);
    }

    void talkHoldingTheButton_data()
    {
        QTest::addColumn<bool>("space");
        QTest::newRow("button") << false;
        QTest::newRow("space bar") << true;
    }

    void talkHoldingTheButton()
    {
        QFETCH(bool, space);
        const QString heardPath = m_dir.filePath(u"peer-heard-%1.wav"_s.arg(m_run));
        TalkPeer peer(peerArgs(u"Peer"_s) + QStringList{u"--record"_s, heardPath});
        QVERIFY(peer.waitFor(R"("event":"P_LOGIN_SUCCEED")"));

        PocPage *page = openGroup();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return memberIndex(page, m_peerUid) >= 0; }, 10000));
        QCOMPARE(page->members().at(memberIndex(page, m_peerUid)).name, u"Peer"_s);
        QCOMPARE(page->memberTiles()->count(), page->members().size());
        QCOMPARE(page->onlineText(), u"Online: %1"_s.arg(page->memberTiles()->count()));
        QVERIFY(peer.waitFor(peerEvent("P_USER_ENTER", m_selfUid)));

        QElapsedTimer held;
        held.start();
        press(page, space);
        QVERIFY(QTest::qWaitFor([&] { return floorHolder() == m_selfUid; }, 5000));
        // The beep comes first; the request half a second later.
        QVERIFY(held.elapsed() >= 500);
        QVERIFY(QTest::qWaitFor([&] { return page->recording(); }, 5000));
        QVERIFY(page->promptVisible());
        QVERIFY(page->promptBubble()->isVisible());
        QCOMPARE(page->promptText(), u"Speaking..."_s);
        QVERIFY(page->audioWave()->isAnimating());
        QVERIFY(page->pttButton()->pressedLook());
        QVERIFY(peer.waitFor(peerEvent("P_USER_START_SPEAKING", m_selfUid)));
        // Two seconds of captured voice reach the peer, ten frames to a packet.
        const int before = int(peer.output.count(R"("event":"P_USER_AUDIO")"));
        QVERIFY(QTest::qWaitFor([&] { return peer.output.count(R"("event":"P_USER_AUDIO")") >= before + 10; }, 10000));
        release(page, space);
        QVERIFY(peer.waitFor(peerEvent("P_USER_STOP_SPEAKING", m_selfUid)));
        // One hold, one floor: the space bar's auto-repeat requested nothing more.
        QCOMPARE(peerSaw(peer, "P_USER_START_SPEAKING"), 1);
        QCOMPARE(peerSaw(peer, "P_USER_STOP_SPEAKING"), 1);
        QVERIFY(!page->pttPressed());
        QVERIFY(!page->recording());
        QVERIFY(!page->promptVisible());
        QVERIFY(!page->audioWave()->isAnimating());
        QCOMPARE(floorHolder(), 0);
        QVERIFY(peer.quit());

        // What the peer heard is the console's tone.
        const QList<qint16> heard = readWav(heardPath);
        QVERIFY2(loudSamples(heard) >= 2 * kRate * 3 / 4, qPrintable(QString::number(loudSamples(heard))));
        QVERIFY(powerAt(heard, 1000) > 20 * powerAt(heard, 600));
        QVERIFY(powerAt(heard, 1000) > 20 * powerAt(heard, 1400));
    }

    void figuresPanelAndLastHeard()
    {
        PocPage *page = openGroup();
        QVERIFY(page);
        CallFiguresPanel *panel = page->figuresPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->value(u"packets"_s), u"—"_s);
        QCOMPARE(panel->lastHeardView()->model()->rowCount(), 0);

        // A member talks for a second: listed as talking, then with its length, and its turn's
        // figures fill the panel.
        const QString talkPath = m_dir.filePath(u"peer-talk-%1.wav"_s.arg(m_run));
        QFile talk(talkPath);
        QVERIFY(talk.open(QIODevice::WriteOnly));
        talk.write(wavFile(tone(600, 1)));
        talk.close();
        TalkPeer peer(peerArgs(u"Talker"_s) + QStringList{u"--talk"_s, talkPath});
        const QAbstractItemModel *heard = panel->lastHeardView()->model();
        QVERIFY(QTest::qWaitFor([&] { return heard->rowCount() == 1; }, 15000));
        QCOMPARE(heard->index(0, 0).data().toString(), u"Talker"_s);
        QVERIFY(LastHeardDelegate::rowText(heard->index(0, 0)).endsWith(u"talking now"_s));
        QVERIFY(QTest::qWaitFor([&] { return panel->value(u"who"_s) == u"Talker (received)"_s; }, 15000));
        QVERIFY(!heard->index(0, 0).data(LastHeardModel::TalkingRole).toBool());
        QVERIFY(heard->index(0, 0).data(LastHeardModel::DurationRole).toLongLong() > 0);
        // Every voice packet heard was played once.
        QCOMPARE(panel->value(u"packets"_s), QString::number(m_sink->plays));
        QCOMPARE(panel->value(u"bytes"_s), QString::number(m_sink->plays * 130));
        QCOMPARE(panel->value(u"access"_s), u"—"_s);
        QVERIFY(peer.quit());

        // The console talks: the access time counts the half second after the beep.
        press(page, false);
        QVERIFY(QTest::qWaitFor([&] { return page->recording(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return m_service->talk()->floorHolder(m_gid) == m_selfUid; }, 5000));
        release(page, false);
        QVERIFY(QTest::qWaitFor([&] { return panel->value(u"who"_s).endsWith(u"(sent)"_s); }, 5000));
        const QString access = panel->value(u"access"_s);
        QVERIFY2(access.endsWith(u" ms"_s) && access.chopped(3).toInt() >= 500, qPrintable(access));
        QCOMPARE(heard->rowCount(), 2);
        QCOMPARE(heard->index(0, 0).data(LastHeardModel::SentRole).toBool(), true);
        QCOMPARE(heard->index(1, 0).data().toString(), u"Talker"_s);

        // Hidden, and still hidden on the next opening; shown again.
        QTest::mouseClick(panel->toggleButton(), Qt::LeftButton);
        QVERIFY(!panel->figuresBody()->isVisible());
        QCOMPARE(panel->toggleButton()->text(), u"Show figures"_s);
        QCOMPARE(SettingsStore::read(u"poc_figures_hidden"_s), std::optional<QString>(u"1"_s));
        m_app->navigator()->pop();
        QTRY_VERIFY(test::audioDevicesIdle());
        page = openPoc({});
        QVERIFY(page);
        QVERIFY(!page->figuresPanel()->figuresShown());
        QVERIFY(!page->figuresPanel()->figuresBody()->isVisible());
        // The list belongs to the session that heard it.
        QCOMPARE(page->figuresPanel()->lastHeardView()->model()->rowCount(), 0);
        QTest::mouseClick(page->figuresPanel()->toggleButton(), Qt::LeftButton);
        QVERIFY(page->figuresPanel()->figuresBody()->isVisible());
        QCOMPARE(SettingsStore::read(u"poc_figures_hidden"_s), std::optional<QString>(u"0"_s));
    }

    void peerTalksAndIsPlayed()
    {
        PocPage *page = openGroup();
        QVERIFY(page);
        const QString talkPath = m_dir.filePath(u"peer-talk-%1.wav"_s.arg(m_run));
        QFile talk(talkPath);
        QVERIFY(talk.open(QIODevice::WriteOnly));
        talk.write(wavFile(tone(600, 3)));
        talk.close();

        TalkPeer peer(peerArgs(u"Talker"_s) + QStringList{u"--talk"_s, talkPath});
        QVERIFY(QTest::qWaitFor(
            [&] {
                const int i = memberIndex(page, m_peerUid);
                return i >= 0 && page->members().at(i).isTalking;
            },
            15000));
        // The talking member's tile is drawn red.
        const int index = memberIndex(page, m_peerUid);
        const QImage tiles = page->memberTiles()->viewport()->grab().toImage();
        const QRect rect = page->memberTiles()->tileRect(index);
        QVERIFY(!rect.isEmpty() && tiles.rect().contains(rect));
        int red = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = tiles.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                    ++red;
            }
        QVERIFY2(red > 50, qPrintable(QString::number(red)));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const int i = memberIndex(page, m_peerUid);
                return i >= 0 && !page->members().at(i).isTalking;
            },
            15000));
        // Voice comes ten frames (200 ms) to a packet.
        QVERIFY2(m_sink->plays >= 10, qPrintable(QString::number(m_sink->plays)));
        QVERIFY(peer.quit());

        // Leaving closes the playback file; it holds the peer's tone.
        m_app->navigator()->pop();
        QVERIFY(QTest::qWaitFor([&] { return m_sink->stops == 1; }, 5000));
        QTRY_VERIFY(test::audioDevicesIdle());
        const QList<qint16> played = readWav(m_outPath);
        QVERIFY2(loudSamples(played) >= 2 * kRate, qPrintable(QString::number(loudSamples(played))));
        QVERIFY(powerAt(played, 600) > 20 * powerAt(played, 1000));
    }

    void releaseBeforeTheGrant()
    {
        // The peer holds the floor, so the console's request is refused.
        TalkPeer peer(peerArgs(u"Holder"_s));
        QVERIFY(peer.waitFor(R"("event":"P_LOGIN_SUCCEED")"));
        PocPage *page = openGroup();
        QVERIFY(page);
        peer.command("ptt-down");
        QVERIFY(peer.waitFor(R"("event":"P_START_RECORD")"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const int i = memberIndex(page, m_peerUid);
                return i >= 0 && page->members().at(i).isTalking;
            },
            10000));

        press(page, false);
        QVERIFY(QTest::qWaitFor([&] { return page->pttPressed(); }, 5000));
        // Time must pass: the request goes out after the beep's delay, and its refusal shows nothing.
        vorlink::test::watchFor(800, [&] { return page->recording() || !page->pttButton()->pressedLook(); });
        // Refused: the button stays pressed-looking, nothing is recorded.
        QVERIFY(page->pttPressed());
        QVERIFY(page->pttButton()->pressedLook());
        QVERIFY(!page->recording());
        QCOMPARE(floorHolder(), m_peerUid);
        release(page, false);
        QVERIFY(!page->pttPressed());
        QVERIFY(!page->recording());
        QVERIFY(!page->promptVisible());
        QVERIFY(!page->talkTimerActive());
        QCOMPARE(floorHolder(), m_peerUid);
        peer.command("ptt-up");
        QVERIFY(peer.quit());
    }

    void talkLimit()
    {
        PocPage *page = openGroup();
        QVERIFY(page);
        TalkSessionSettings fast = page->session()->settings();
        fast.second = std::chrono::milliseconds(20);
        page->session()->setSettings(fast);
        press(page, false);
        QVERIFY(QTest::qWaitFor([&] { return page->recording(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return page->talkSeconds() >= 3; }, 5000));
        QVERIFY(page->findChild<QWidget *>(u"pocPrompt"_s)->findChild<QLabel *>()->text().endsWith(u" s"_s));
        // The floor goes back by itself when the counter passes 59, the button still held.
        QVERIFY(QTest::qWaitFor([&] { return !page->recording(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return floorHolder() == 0; }, 5000));
        QVERIFY(!page->pttPressed());
        QVERIFY(!page->talkTimerActive());
        QCOMPARE(page->talkSeconds(), 0);
        QVERIFY(!page->promptVisible());
        release(page, false);
        QVERIFY(!page->pttPressed());
    }

    void broadcastMode()
    {
        PocPage *page = openGroup();
        QVERIFY(page);
        QVERIFY(page->broadcastButton()->isVisible());
        QVERIFY(!page->modeButton()->isVisible());
        QCOMPARE(page->broadcastButton()->text(), u"Broadcast Mode"_s);
        QTest::mouseClick(page->broadcastButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return page->broadcastMode(); }, 5000));
        QCOMPARE(page->bannerText(), u"Broadcast Mode"_s);
        QVERIFY(page->banner()->styleSheet().contains(u"#e53935"_s));
        QVERIFY(!page->broadcastButton()->isVisible());
        QVERIFY(page->modeButton()->isVisible());
        QCOMPARE(page->modeButton()->text(), u"Broadcast Mode"_s);
        QTest::mouseClick(page->modeButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !page->broadcastMode(); }, 5000));
        QCOMPARE(page->bannerText(), u"Normal Mode"_s);
        QVERIFY(page->broadcastButton()->isVisible());
    }

    void pointToPointCall()
    {
        TalkPeer peer(peerArgs(u"Peer"_s));
        QVERIFY(peer.waitFor(R"("event":"P_LOGIN_SUCCEED")"));
        PocPage *page = openGroup();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return memberIndex(page, m_peerUid) >= 0; }, 10000));
        MemberTilesView *tiles = page->memberTiles();

        // The console's own tile offers no call.
        if (const int self = memberIndex(page, m_selfUid); self >= 0) {
            QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, tiles->tileRect(self).center());
            QVERIFY(vorlink::test::settle(qApp));
            QVERIFY(!DialogBarrier::topmost(m_app->window()));
        }
        // The question in Chinese, answered with Cancel: nothing is asked for.
        Messages::setLanguage(u"zh"_s);
        QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, tiles->tileRect(memberIndex(page, m_peerUid)).center());
        QVERIFY(QTest::qWaitFor([&] { return DialogBarrier::topmost(m_app->window()) != nullptr; }, 5000));
        Messages::setLanguage(u"en"_s);
        DialogBarrier *dialog = DialogBarrier::topmost(m_app->window());
        QCOMPARE(dialog->findChild<QLabel *>(u"message"_s)->text(), u"选呼 Peer?"_s);
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"cancel"_s), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !DialogBarrier::topmost(m_app->window()); }, 5000));
        // Asked again once the first answer has been taken (a tap before that is ignored).
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (DialogBarrier::topmost(m_app->window()))
                    return true;
                QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, tiles->tileRect(memberIndex(page, m_peerUid)).center());
                return false;
            },
            5000));
        dialog = DialogBarrier::topmost(m_app->window());
        auto *message = dialog->findChild<QLabel *>(u"message"_s);
        QVERIFY(message);
        QCOMPARE(message->text(), u"Call Peer?"_s);
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"ok"_s), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return page->p2pPeer() == m_peerUid; }, 10000));
        QCOMPARE(page->bannerText(), u"P2P Mode <Peer>"_s);
        QVERIFY(page->banner()->styleSheet().contains(u"#ffb300"_s));
        QVERIFY(page->modeButton()->isVisible());
        QCOMPARE(page->modeButton()->text(), u"P2P Mode"_s);
        QVERIFY(!page->broadcastButton()->isVisible());

        // During the call no second call is offered.
        QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, tiles->tileRect(memberIndex(page, m_peerUid)).center());
        QVERIFY(vorlink::test::settle(qApp));
        QVERIFY(!DialogBarrier::topmost(m_app->window()));

        QTest::mouseClick(page->modeButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !page->p2pPeer(); }, 10000));
        QCOMPARE(page->bannerText(), u"Normal Mode"_s);
        QVERIFY(peer.quit());
    }

    void loginAgainAfterTheServiceStops()
    {
        PocPage *page = openGroup();
        QVERIFY(page);
        QList<qint64> attempts;
        QElapsedTimer clock;
        clock.start();
        const auto sentWatch = connect(page->session(), &TalkSession::reloggingIn, page, [&] { attempts.append(clock.elapsed()); });
        int logins = 0;
        QList<qint64> losses;
        const auto eventWatch = connect(page->session(), &TalkSession::engineEvent, page, [&](const THREAD_MSG &m) {
            if (m.cmd == THREAD_CMD::P_LOGIN_SUCCEED)
                ++logins;
            if (m.cmd == THREAD_CMD::S_DISCONNECTED)
                losses.append(clock.elapsed());
        });
        const auto unwatch = qScopeGuard([&] {
            disconnect(sentWatch);
            disconnect(eventWatch);
        });
        const quint16 http = QUrl(m_service->apiOrigin()).port();
        const quint16 tcp = m_service->talk()->tcpPort();
        const quint16 udp = m_service->talk()->udpPort();
        const qint64 stopped = clock.elapsed();
        m_service.reset();
        QVERIFY(QTest::qWaitFor([&] { return attempts.size() >= 2; }, 15000));
        // Each attempt comes 3 seconds after the loss reported before it, and each one fails again.
        QVERIFY(losses.size() >= 2);
        QVERIFY(losses.at(0) >= stopped);
        for (qint64 attempt : std::as_const(attempts)) {
            qint64 lastLoss = -1;
            for (qint64 loss : std::as_const(losses))
                if (loss <= attempt)
                    lastLoss = loss;
            QVERIFY(lastLoss >= 0);
            QVERIFY2(attempt - lastLoss >= 3000, qPrintable(QString::number(attempt - lastLoss)));
        }
        QVERIFY(attempts.at(1) - attempts.at(0) >= 3000);
        QCOMPARE(Toast::currentMessage(), u"Login..."_s);

        // The service comes back on the same ports: the screen logs in again by itself.
        sim::SimConfig again = m_config;
        again.httpPort = http;
        again.talkTcpPort = tcp;
        again.talkUdpPort = udp;
        m_service = std::make_unique<sim::SimService>(again);
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        QVERIFY(QTest::qWaitFor([&] { return logins >= 1; }, 15000));
        QVERIFY(page->loggedIn());
        QCOMPARE(page->bannerText(), u"Normal Mode"_s);
    }

    // Holding the space bar when the service stops: the transmission ends at once, visibly, and
    // after the service is back the next press asks for the floor again and is heard.
    void lossEndsTheTransmission()
    {
        PocPage *page = openGroup();
        QVERIFY(page);
        int beeps = 0;
        const auto beepWatch = connect(page->session(), &TalkSession::beep, page, [&] { ++beeps; });
        const auto unwatch = qScopeGuard([&] { disconnect(beepWatch); });
        press(page, true);
        QVERIFY(QTest::qWaitFor([&] { return page->recording(); }, 5000));
        QCOMPARE(beeps, 1);
        const quint16 http = QUrl(m_service->apiOrigin()).port();
        const quint16 tcp = m_service->talk()->tcpPort();
        const quint16 udp = m_service->talk()->udpPort();
        m_service.reset();
        QVERIFY(QTest::qWaitFor([&] { return !page->loggedIn(); }, 10000));
        // Ended, with the release tone, though the key is still down.
        QVERIFY(!page->pttPressed());
        QVERIFY(!page->recording());
        QVERIFY(!page->promptBubble()->isVisible());
        QVERIFY(!page->audioWave()->isAnimating());
        QVERIFY(!page->pttButton()->pressedLook());
        QCOMPARE(beeps, 2);
        QCOMPARE(page->bannerText(), u"No connection"_s);
        QCOMPARE(page->banner()->text(), u"No connection"_s);
        QCOMPARE(page->memberTiles()->count(), 0);
        QCOMPARE(page->onlineText(), u"Online: 0"_s);
        release(page, true);
        QCOMPARE(beeps, 2);

        sim::SimConfig again = m_config;
        again.httpPort = http;
        again.talkTcpPort = tcp;
        again.talkUdpPort = udp;
        m_service = std::make_unique<sim::SimService>(again);
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        QVERIFY(QTest::qWaitFor([&] { return page->loggedIn(); }, 15000));
        QCOMPARE(page->bannerText(), u"Normal Mode"_s);
        const QString heardPath = m_dir.filePath(u"peer-heard-%1.wav"_s.arg(m_run));
        TalkPeer peer(peerArgs(u"Peer"_s) + QStringList{u"--record"_s, heardPath});
        QVERIFY(peer.waitFor(R"("event":"P_LOGIN_SUCCEED")"));
        press(page, true);
        QVERIFY(QTest::qWaitFor([&] { return floorHolder() == m_selfUid; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return page->recording(); }, 5000));
        QVERIFY(peer.waitFor(peerEvent("P_USER_START_SPEAKING", m_selfUid)));
        QVERIFY(peer.waitFor(R"("event":"P_USER_AUDIO")"));
        release(page, true);
        QVERIFY(peer.waitFor(peerEvent("P_USER_STOP_SPEAKING", m_selfUid)));
        QVERIFY(peer.quit());
    }

    void failedSwitchLeavesTheOldGroup_data()
    {
        QTest::addColumn<bool>("lookupFails");
        // "getGroupIp" refuses a group that is not the account's.
        QTest::newRow("group not found") << true;
        // The talk server refuses every sign-in (the service's clock is far ahead of the tokens).
        QTest::newRow("sign-in refused") << false;
    }

    // Another group chosen while a member of the old one listens: whether the new group cannot be
    // found or its server refuses the console, the old group hears nothing more from the console
    // and the screen says it has no connection.
    void failedSwitchLeavesTheOldGroup()
    {
        QFETCH(bool, lookupFails);
        const QString heardPath = m_dir.filePath(u"peer-heard-%1.wav"_s.arg(m_run));
        TalkPeer peer(peerArgs(u"Listener"_s) + QStringList{u"--record"_s, heardPath});
        QVERIFY(peer.waitFor(R"("event":"P_LOGIN_SUCCEED")"));
        PocPage *page = openGroup();
        QVERIFY(page);
        QVERIFY(peer.waitFor(peerEvent("P_USER_ENTER", m_selfUid)));
        QVERIFY(QTest::qWaitFor([&] { return memberIndex(page, m_peerUid) >= 0; }, 10000));

        const QList<GROUP> groups = test::sharedGroups().list();
        GROUP other;
        for (const GROUP &g : groups)
            if (g.gid != m_gid)
                other = g;
        QVERIFY(other.gid > 0);
        const qint64 gid = lookupFails ? 987654 : other.gid;
        const QString title = lookupFails ? u"Ghost"_s : other.title;
        const auto clockBack = qScopeGuard([&] {
            if (!lookupFails && m_service)
                m_service->advanceClock(-100000);
        });
        if (!lookupFails)
            m_service->advanceClock(100000);

        page->chooseGroup(int(gid), title);
        QCOMPARE(page->title(), title);
        // The old group is left at once, before the new one is known.
        QVERIFY(peer.waitFor(peerEvent("P_USER_LEAVE", m_selfUid)));
        QVERIFY(QTest::qWaitFor([&] { return page->bannerText() == u"No connection"_s; }, 10000));
        QCOMPARE(page->banner()->text(), u"No connection"_s);
        QVERIFY(!page->loggedIn());
        QCOMPARE(page->memberTiles()->count(), 0);
        QCOMPARE(page->onlineText(), u"Online: 0"_s);
        if (lookupFails) {
            QVERIFY2(Toast::currentMessage().startsWith(u"Cannot talk: the group's talk server is unknown ("_s),
                     qPrintable(Toast::currentMessage()));
            QCOMPARE(page->session()->link(), TalkSession::Link::Failed);
        } else {
            QCOMPARE(page->session()->link(), TalkSession::Link::Lost);
        }
        QVERIFY(!m_service->talk()->onlineMembers(m_gid).contains(m_selfUid));

        // The button asks for nothing: the old group's floor stays free and the peer takes it.
        // Refused at once: no beep, no request to wait for.
        press(page, false);
        QVERIFY(!page->pttPressed());
        QVERIFY(!page->pttButton()->pressedLook());
        release(page, false);
        peer.command("ptt-down");
        QVERIFY(peer.waitFor(R"("event":"P_START_RECORD")"));
        QCOMPARE(floorHolder(), m_peerUid);
        peer.command("ptt-up");
        QVERIFY(QTest::qWaitFor([&] { return floorHolder() == 0; }, 5000));
        QCOMPARE(peerSaw(peer, "P_USER_START_SPEAKING"), 0);
        QVERIFY(!peer.output.contains(R"("event":"P_USER_AUDIO")"));
        QVERIFY(peer.quit());
    }

    void deviceFailures_data()
    {
        QTest::addColumn<bool>("captureFails");
        QTest::addColumn<bool>("playbackFails");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no microphone") << true << false << u"Listening only\nNo microphone: "_s;
        QTest::newRow("no sound output") << false << true << u"Talking only\nNo sound output: "_s;
        QTest::newRow("neither") << true << true << u"No microphone: "_s;
    }

    // A device that does not open leaves the rest of the screen working: it signs in and shows
    // who is online; it listens without a microphone and talks without a sound output.
    void deviceFailures()
    {
        QFETCH(bool, captureFails);
        QFETCH(bool, playbackFails);
        QFETCH(QString, notice);
        if (captureFails)
            qputenv("VORLINK_AUDIO_IN", "file:" + m_dir.filePath(u"no-such-microphone.wav"_s).toLocal8Bit());
        if (playbackFails)
            qputenv("VORLINK_AUDIO_OUT", "file:" + m_dir.filePath(u"no/such/folder/out.wav"_s).toLocal8Bit());
        const QString heardPath = m_dir.filePath(u"peer-heard-%1.wav"_s.arg(m_run));
        TalkPeer peer(peerArgs(u"Peer"_s) + QStringList{u"--record"_s, heardPath});
        QVERIFY(peer.waitFor(R"("event":"P_LOGIN_SUCCEED")"));
        PocPage *page = openGroup();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return memberIndex(page, m_peerUid) >= 0; }, 10000));
        QCOMPARE(page->bannerText(), u"Normal Mode"_s);
        QVERIFY(peer.waitFor(peerEvent("P_USER_ENTER", m_selfUid)));

        QLabel *label = page->deviceNoticeLabel();
        QVERIFY2(label->text().startsWith(notice), qPrintable(label->text()));
        QVERIFY(label->isVisible());
        QCOMPARE(page->deviceNotice(), label->text());
        if (captureFails)
            QVERIFY2(label->text().contains(u"no-such-microphone.wav"_s), qPrintable(label->text()));
        if (playbackFails)
            QVERIFY2(label->text().contains(u"out.wav"_s), qPrintable(label->text()));
        QCOMPARE(page->session()->captureOpen(), !captureFails);
        QCOMPARE(page->session()->playbackOpen(), !playbackFails);
        QCOMPARE(page->pttButton()->muteLook(), captureFails);

        // Talking: only with a microphone.
        press(page, false);
        if (captureFails) {
            // Refused at once: no beep, no request to wait for.
            QVERIFY(!page->pttPressed());
            QVERIFY(!page->pttButton()->pressedLook());
        } else {
            QVERIFY(QTest::qWaitFor([&] { return page->recording(); }, 5000));
            QVERIFY(peer.waitFor(peerEvent("P_USER_START_SPEAKING", m_selfUid)));
            QVERIFY(peer.waitFor(R"("event":"P_USER_AUDIO")"));
        }
        release(page, false);
        QVERIFY(QTest::qWaitFor([&] { return floorHolder() == 0; }, 5000));

        QVERIFY(peer.quit());

        // Listening: only with a sound output. The peer comes back and talks a second of tone.
        const QString talkPath = m_dir.filePath(u"peer-talk-%1.wav"_s.arg(m_run));
        QFile talk(talkPath);
        QVERIFY(talk.open(QIODevice::WriteOnly));
        talk.write(wavFile(tone(600, 1)));
        talk.close();
        TalkPeer talker(peerArgs(u"Talker"_s) + QStringList{u"--talk"_s, talkPath});
        QVERIFY(QTest::qWaitFor(
            [&] {
                const int i = memberIndex(page, m_peerUid);
                return i >= 0 && page->members().at(i).isTalking;
            },
            15000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const int i = memberIndex(page, m_peerUid);
                return i >= 0 && !page->members().at(i).isTalking;
            },
            15000));
        if (playbackFails)
            QCOMPARE(m_sink->plays, 0);
        else
            QVERIFY(QTest::qWaitFor([&] { return m_sink->plays >= 4; }, 5000));
        QVERIFY(talker.quit());

        // The devices come back (the host says so): the failed ones are opened again.
        qputenv("VORLINK_AUDIO_IN", "file:" + m_inPath.toLocal8Bit());
        qputenv("VORLINK_AUDIO_OUT", "file:" + m_outPath.toLocal8Bit());
        MessageChannel(u"vorlink/main.event"_s).send(u"RESTART_RECORD_AND_PLAY"_s);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return page->deviceNotice().isEmpty() && page->session()->captureOpen() && page->session()->playbackOpen();
            },
            5000));
        QVERIFY(!label->isVisible());
        QVERIFY(!page->pttButton()->muteLook());
        press(page, false);
        QVERIFY(QTest::qWaitFor([&] { return page->recording(); }, 5000));
        release(page, false);
    }

    void leavingEndsWorkerCaptureAndPlayback()
    {
        TalkPeer peer(peerArgs(u"Watcher"_s));
        QVERIFY(peer.waitFor(R"("event":"P_LOGIN_SUCCEED")"));
        PocPage *page = openGroup();
        QVERIFY(page);
        QVERIFY(peer.waitFor(peerEvent("P_USER_ENTER", m_selfUid)));
        QVERIFY(page->engineRunning());
        QCOMPARE(m_source->starts, 1);
        QCOMPARE(m_sink->starts, 1);
        QVERIFY(QTest::qWaitFor([&] { return m_source->chunks > 10; }, 5000));

        QPointer<PocPage> watch(page);
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return watch.isNull(); }, 5000));
        QCOMPARE(m_app->navigator()->currentRouteName(), Routers::errorRoute);
        QCOMPARE(m_sink->stops, 1);
        QVERIFY(QTest::qWaitFor([&] { return m_source->stops == 1; }, 5000));
        QTRY_VERIFY(test::audioDevicesIdle());
        const int chunks = m_source->chunks;
        // Time must pass: a capture still running would deliver a chunk every 20 ms.
        vorlink::test::watchFor(300, [&] { return m_source->chunks != chunks; });
        QCOMPARE(m_source->chunks, chunks);
        // The engine has left the group.
        QVERIFY(peer.waitFor(peerEvent("P_USER_LEAVE", m_selfUid)));
        QVERIFY(peer.quit());
    }

    // The console's window closed with the talk screen open: the event loop has ended, the screen
    // goes with the window, and the devices' closing must still run to its end before the process
    // does (else the closing is left suspended for good: devices open, its frames never freed).
    void closingTheWindowOnTheTalkScreenClosesTheDevices()
    {
        PocPage *page = openGroup();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return m_source->chunks > 10 && m_sink->starts == 1; }, 5000));

        m_app.reset();
        // Gone with the window, its devices still closing: that takes more turns of an event loop.
        QVERIFY(!test::audioDevicesIdle());
        QVERIFY(AudioDevices::instance()->settle(std::chrono::seconds(10)));
        QVERIFY(test::audioDevicesIdle());
        QCOMPARE(m_sink->stops, 1);
        QCOMPARE(m_source->stops, 1);
    }

    void restartsCaptureAndPlaybackOnDeviceChange()
    {
        PocPage *page = openGroup();
        QVERIFY(page);
        QCOMPARE(m_source->starts, 1);
        QCOMPARE(m_sink->starts, 1);
        const MessageChannel hostEvents(u"vorlink/main.event"_s);
        // Other messages are ignored.
        hostEvents.send(u"SOMETHING_ELSE"_s);
        hostEvents.send(42);
        // Delivered, and anything a restart would do at once done.
        QVERIFY(vorlink::test::settle(BinaryMessenger::defaultMessenger(), 2));
        QCOMPARE(m_source->stops, 0);
        QCOMPARE(m_sink->stops, 0);

        hostEvents.send(u"RESTART_RECORD_AND_PLAY"_s);
        QVERIFY(QTest::qWaitFor([&] { return m_sink->starts == 2; }, 5000));
        QCOMPARE(m_source->stops, 1);
        QCOMPARE(m_sink->stops, 1);
        QCOMPARE(m_source->starts, 2);
        // Captured chunks still reach the engine while talking.
        press(page, false);
        QVERIFY(QTest::qWaitFor([&] { return page->recording(); }, 5000));
        QVERIFY(page->session()->captureOpen());
        const int before = m_source->chunks;
        QVERIFY(QTest::qWaitFor([&] { return m_source->chunks >= before + 10; }, 5000));
        release(page, false);

        // Once the screen is left, the message restarts nothing.
        m_app->navigator()->pop();
        QVERIFY(QTest::qWaitFor([&] { return m_source->stops == 2; }, 5000));
        hostEvents.send(u"RESTART_RECORD_AND_PLAY"_s);
        // Delivered, and a device it had asked for would keep the lines busy or open.
        QVERIFY(vorlink::test::settle(BinaryMessenger::defaultMessenger(), 2));
        QTRY_VERIFY(test::audioDevicesIdle());
        QCOMPARE(m_source->starts, 2);
        QCOMPARE(m_sink->starts, 2);
    }

    // Pictures of the screen for the documentation, written only when VORLINK_SCREENSHOT_DIR names
    // a folder: idle with a peer online, and while talking.
    void talkAtOnceFollowsSettings()
    {
        // Chosen before the screen opens: its session talks at once, and the peer hears it.
        TalkPreferences::setTalkAtOnce(true);
        auto off = qScopeGuard([] { TalkPreferences::setTalkAtOnce(false); });
        TalkPeer peer(peerArgs(u"Peer"_s));
        QVERIFY(peer.waitFor(R"("event":"P_LOGIN_SUCCEED")"));
        PocPage *page = openGroup();
        QVERIFY(page);
        QVERIFY(page->session()->settings().talkAtOnce);
        press(page, false);
        QVERIFY(QTest::qWaitFor([&] { return page->recording(); }, 5000));
        QCOMPARE(floorHolder(), m_selfUid);
        QVERIFY(peer.waitFor(peerEvent("P_USER_START_SPEAKING", m_selfUid)));
        const int before = int(peer.output.count(R"("event":"P_USER_AUDIO")"));
        QVERIFY(QTest::qWaitFor([&] { return peer.output.count(R"("event":"P_USER_AUDIO")") >= before + 5; }, 10000));
        release(page, false);
        QVERIFY(peer.waitFor(peerEvent("P_USER_STOP_SPEAKING", m_selfUid)));

        // Switched off in Settings, opened on top of the talk screen: the open session follows,
        // and the choice is stored.
        m_app->navigator()->open(u"/setting"_s);
        auto *settings = qobject_cast<SettingPage *>(m_app->navigator()->currentPage());
        QVERIFY(settings);
        auto *row = settings->findChild<TalkAtOnceRow *>();
        QVERIFY(row);
        QTRY_VERIFY(row->isVisible());
        QVERIFY(row->box()->isChecked());
        QCOMPARE(row->findChild<QLabel *>(u"note"_s)->text(),
                 u"Your voice is kept from the press and sent when the floor is granted: no lost first words."_s);
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(!row->box()->isChecked());
        QVERIFY(!TalkPreferences::talkAtOnce());
        QCOMPARE(SettingsStore::read(u"talk_at_once"_s), std::optional<QString>(u"0"_s));
        QVERIFY(!page->session()->settings().talkAtOnce);
        // Other settings of the session stay as they were.
        QCOMPARE(page->session()->settings().reqMicDelay, std::chrono::milliseconds(500));
        QVERIFY(peer.quit());
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VORLINK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("VORLINK_SCREENSHOT_DIR is not set");
        TalkPeer peer(peerArgs(u"Truck 7"_s));
        QVERIFY(peer.waitFor(R"("event":"P_LOGIN_SUCCEED")"));
        PocPage *page = openGroup();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return memberIndex(page, m_peerUid) >= 0; }, 10000));
        Toast::hide();
        QTRY_VERIFY(!page->graphicsEffect()); // faded in
        QVERIFY(m_app->window()->grab().save(QDir(dir).filePath(u"talk-idle.png"_s)));
        press(page, false);
        QVERIFY(QTest::qWaitFor([&] { return page->recording() && page->talkSeconds() >= 2; }, 10000));
        Toast::hide();
        QVERIFY(m_app->window()->grab().save(QDir(dir).filePath(u"talk-talking.png"_s)));
        release(page, false);
        QVERIFY(peer.quit());
    }
};

QTEST_MAIN(TestPocPage)
#include "tst_poc_page.moc"
