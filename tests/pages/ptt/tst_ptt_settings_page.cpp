// The push-to-talk settings screen: reached from the Settings screen, the global key is chosen by
// pressing it (Escape cancels), stored and applied at once, cleared again, and a key another
// program holds is told; off X11 the screen says that there is no global key.
#include "console_services.h"
#include "global_ptt_key.h"
#include "main_window.h"
#include "messages.h"
#include "my_app.h"
#include "my_button.h"
#include "navigator.h"
#include "ptt_inputs.h"
#include "ptt_settings_page.h"
#include "routers.h"
#include "settings_store.h"
#include "x11_keys.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace vorlink;
using namespace vorlink::test;
using namespace Qt::StringLiterals;

// m_dir holds settings.ini for the whole run; m_app is rebuilt by each test that needs a window
// and dropped in cleanup.
class TestPttSettingsPage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MyApp> m_app;

    // Reads a setting straight from SettingsStore; nullopt means the key is absent, which the
    // tests use to check that nothing was stored.
    std::optional<QString> stored(const char *key) const { return SettingsStore::read(QString::fromLatin1(key)); }

    // Builds a fresh app, shows its window at the main window's size and opens /pttsettings, with
    // the fade set to zero so currentPage is read right after open. Returns null if the page is
    // not a PttSettingsPage or the window never becomes active, so callers need only
    // QVERIFY(page); the key taps rely on the active window.
    PttSettingsPage *openScreen()
    {
        m_app = std::make_unique<MyApp>(test::services(), u"en"_s);
        m_app->navigator()->setFadeDuration(0);
        m_app->window()->resize(MainWindow::kWidth, MainWindow::kHeight);
        m_app->window()->show();
        m_app->start(Routers::errorRoute);
        m_app->navigator()->open(u"/pttsettings"_s);
        auto *page = qobject_cast<PttSettingsPage *>(m_app->navigator()->currentPage());
        m_app->window()->activateWindow();
        if (!page || !QTest::qWaitForWindowActive(m_app->window()))
            return nullptr;
        return page;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Settings go to the temporary directory, so stored values start empty and nothing outside
        // the test is touched; this has to come before any store is read.
        SettingsStore::setFilePath(m_dir.filePath(u"settings.ini"_s));
        Manager::init();
        registerPageRoutes(Routers::instance(), test::services());
        // Auto-repeat is switched on only when there is an X connection; the off-X11 test runs
        // without one.
        if (qtConnection())
            autoRepeatOn();
    }

    // The app is dropped and the global key cleared after every test, so each test starts with no
    // window and no stored key.
    void cleanup()
    {
        m_app.reset();
        PttInputs::instance()->setGlobalKey(0, QString());
    }

    void reachedFromTheSettingsScreen()
    {
        m_app = std::make_unique<MyApp>(test::services(), u"en"_s);
        m_app->navigator()->setFadeDuration(0);
        m_app->window()->resize(MainWindow::kWidth, MainWindow::kHeight);
        m_app->window()->show();
        m_app->start(Routers::errorRoute);
        m_app->navigator()->open(u"/setting"_s);
        QWidget *settings = m_app->navigator()->currentPage();
        QVERIFY(settings);
        QWidget *row = nullptr;
        // The push-to-talk row is found among the settingRow widgets by its key property.
        for (QWidget *w : settings->findChildren<QWidget *>(u"settingRow"_s))
            if (w->property("key").toString() == u"ptt_settings"_s)
                row = w;
        QVERIFY(row);

        QTRY_VERIFY(row->isVisible());
        // The title is the first non-empty label of the row that is not the value label.
        auto rowTitle = [row] {
            for (QLabel *l : row->findChildren<QLabel *>())
                if (!l->text().isEmpty() && l->objectName() != u"value"_s)
                    return l->text();
            return QString();
        };
        QTRY_COMPARE(rowTitle(), u"Push-to-Talk Keys"_s);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<PttSettingsPage *>(m_app->navigator()->currentPage()));
        QTRY_COMPARE(qobject_cast<PttSettingsPage *>(m_app->navigator()->currentPage())->title(),
                     u"Push-to-Talk Keys"_s);
    }

    void keyChosenByPressingIt()
    {
        if (!qtConnection())
            QSKIP("needs an X server");
        PttSettingsPage *page = openScreen();
        QVERIFY(page);
        // Retried, because the label may be filled after the page appears.
        QTRY_COMPARE(page->keyLabel()->text(), u"None"_s);

        // Escape cancels: nothing is stored.
        page->chooseKey();
        QCOMPARE(page->keyLabel()->text(), u"Press the key to use (Escape cancels)"_s);
        // The tap must end choosing mode, with the label back to None and no key stored.
        tapKey(0xff1b);
        QTRY_VERIFY(!page->choosingKey());
        QCOMPARE(page->keyLabel()->text(), u"None"_s);
        QCOMPARE(stored(PttInputs::kKeyKey), std::nullopt);

        // A talk screen listens; the key chosen applies to it at once.
        PttInputs *inputs = PttInputs::instance();
        // acquire marks a talk screen as listening; the scope guard releases it even when a check
        // fails and returns early.
        inputs->acquire();
        auto releaseListener = qScopeGuard([inputs] { inputs->release(); });
        page->chooseKey();
        tapKey(kF9);
        QTRY_VERIFY(!page->choosingKey());
        QCOMPARE(page->keyLabel()->text(), u"F9"_s);
        // The key is stored as its number in text, with its name under a key of its own; the grab
        // is live at once, so another client cannot take F9.
        QCOMPARE(stored(PttInputs::kKeyKey), std::optional(u"65478"_s));
        QCOMPARE(stored(PttInputs::kKeyNameKey), std::optional(u"F9"_s));
        QCOMPARE(inputs->key()->status(), GlobalPttKey::Status::Grabbed);
        QCOMPARE(page->keyStatusLabel()->text(),
                 u"The key talks on the open talk screen, also while another program has the focus."_s);
        OtherClient otherProgram;
        QVERIFY(!otherProgram.grab(kF9));
        int presses = 0;
        connect(inputs->key(), &GlobalPttKey::pressed, this, [&] { ++presses; });
        tapKey(kF9);
        QTRY_COMPARE(presses, 1);

        // Choosing again: the key chosen before reaches the screen rather than the grab.
        page->chooseKey();
        // While choosing, the grab is lifted: another client can briefly grab F9, and the tap goes
        // to the page, so presses stays 1; once choosing ends, the key is grabbed again.
        QVERIFY(otherProgram.grab(kF9));
        otherProgram.ungrab(kF9);
        tapKey(kF9);
        QTRY_VERIFY(!page->choosingKey());
        QCOMPARE(presses, 1);
        QCOMPARE(inputs->key()->status(), GlobalPttKey::Status::Grabbed);

        // Cleared: nothing stored, the key is free.
        page->clearKey();
        // Clearing removes the stored key and gives up the grab.
        QCOMPARE(page->keyLabel()->text(), u"None"_s);
        QCOMPARE(stored(PttInputs::kKeyKey), std::nullopt);
        QVERIFY(otherProgram.grab(kF9));
        otherProgram.ungrab(kF9);
    }

    void keyHeldByAnotherProgramIsTold()
    {
        if (!qtConnection())
            QSKIP("needs an X server");
        // The other client grabs F11 before the page opens, so choosing it with no listener must
        // still show the conflict; switching the Messages language updates the label.
        OtherClient otherProgram;
        QVERIFY(otherProgram.grab(kF11));
        PttSettingsPage *page = openScreen();
        QVERIFY(page);
        // Told when chosen, before any talk screen listens.
        page->chooseKey();
        tapKey(kF11);
        QTRY_VERIFY(!page->choosingKey());
        QCOMPARE(page->keyLabel()->text(), u"F11"_s);
        QCOMPARE(
            page->keyStatusLabel()->text(),
            u"F11 is already taken by another program. Choose another key, or close that program and choose this key "
            "again."_s);
        Messages::setLanguage(u"zh"_s);
        QTRY_COMPARE(page->keyStatusLabel()->text(),
                     u"F11 已被其他程序占用。请选择其他按键，或关闭该程序后重新选择此键。"_s);
        Messages::setLanguage(u"en"_s);
        QTRY_VERIFY(page->keyStatusLabel()->text().startsWith(u"F11 is already taken"_s));
    }

    void deviceThatCannotBeReadIsTold()
    {
        // A device chosen earlier that cannot be read now (here: a file that is no input device).
        QFile notADevice(m_dir.filePath(u"event3"_s));
        QVERIFY(notADevice.open(QIODevice::WriteOnly));
        notADevice.close();
        PttInputs *inputs = PttInputs::instance();
        // A regular file is stored as the device with code 256; the stored values are checked
        // first, then the page that reads them.
        inputs->setDevice(notADevice.fileName(), 256);
        auto forget = qScopeGuard([inputs] { inputs->setDevice(QString(), 0); });
        QCOMPARE(stored(PttInputs::kDeviceKey), std::optional(notADevice.fileName()));
        QCOMPARE(stored(PttInputs::kDeviceCodeKey), std::optional(u"256"_s));

        PttSettingsPage *page = openScreen();
        QVERIFY(page);
        QTRY_COMPARE(page->deviceStatusLabel()->text(),
                     notADevice.fileName() + u" cannot be read as an input device: Inappropriate ioctl for device"_s);
        // It stays the choice, shown under its path, with its button; no button can be chosen on it.
        QCOMPARE(page->deviceList()->currentData().toString(), notADevice.fileName());
        // Code 256 is shown as BTN_0, and chooseButton starts nothing while the device cannot be
        // read.
        QCOMPARE(page->buttonLabel()->text(), u"Talk button: BTN_0"_s);
        page->chooseButton();
        QVERIFY(!page->choosingButton());

        // "None" forgets it.
        page->selectDevice(0);
        QCOMPARE(stored(PttInputs::kDeviceKey), std::nullopt);
        QCOMPARE(stored(PttInputs::kDeviceCodeKey), std::nullopt);
        QCOMPARE(page->buttonLabel()->text(), u"Talk button: None"_s);
        QVERIFY(!page->deviceStatusLabel()->text().contains(notADevice.fileName()));
    }

    void noGlobalKeyOffX11()
    {
        // Runs only where GlobalPttKey is not available; the choose button is disabled and
        // chooseKey starts no choosing.
        if (GlobalPttKey::available())
            QSKIP("runs where there is no X11 (the offscreen run stands in for Wayland)");
        PttSettingsPage *page = openScreen();
        QVERIFY(page);
        QTRY_COMPARE(page->keyStatusLabel()->text(),
                     u"A global push-to-talk key is not available on Wayland. The space bar still talks while the talk "
                     "screen has the focus."_s);
        QVERIFY(!page->chooseKeyButton()->isEnabled());
        page->chooseKey();
        QVERIFY(!page->choosingKey());
    }
};

QTEST_MAIN(TestPttSettingsPage)
#include "tst_ptt_settings_page.moc"
