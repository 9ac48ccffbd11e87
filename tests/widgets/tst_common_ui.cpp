// Toast, the three dialogs, the language switch and the styling helpers, offscreen.
#include "desktop.h"
#include "dialog_barrier.h"
#include "dialogs.h"
#include "fresh_home.h"
#include "language.h"
#include "my_check_box.h"
#include "navigation.h"
#include "settings_store.h"
#include "styling.h"
#include "toast.h"
#include "user_folders.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

using namespace vorlink;

namespace {

// Stands in for the screen stack: Toast and the dialogs place themselves over the test window it
// returns as the overlay, and each route handed to replaceAll is only recorded in `routes`, never
// followed.
class WindowNavigation : public NavigationHost {
public:
    explicit WindowNavigation(QWidget *window) : m_window(window) {}
    void replaceAll(const QString &route) override { routes.append(route); }
    QWidget *overlay() const override { return m_window; }
    QStringList routes;

private:
    QWidget *m_window;
};

// Sends one KeyPress per character, with key code 0 and the character as its text and no
// KeyRelease, so each character reaches the editor as its own key press; the length rows of the
// input dialog rely on this to see the 17th letter refused.
void typeText(QWidget *editor, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
    }
}

// Finds a descendant of `dialog` by object name at any depth; a null `dialog` gives null instead
// of crashing, so a missing dialog fails at the check that follows.
template<typename T>
T *child(QWidget *dialog, const char *name)
{
    return dialog ? dialog->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

// Counts only visible widgets named "toast" under the window, so a toast that has been hidden but
// not yet deleted does not count.
int toastCount(QWidget *window)
{
    int n = 0;
    const auto all = window->findChildren<QWidget *>(QStringLiteral("toast"));
    for (const QWidget *w : all)
        n += w->isVisible() ? 1 : 0;
    return n;
}

} // namespace

// Stands in for the system's web browser: records what it is handed.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    // Every address handed over, in the order received.
    QList<QUrl> opened;
public slots:
    // Found by name through QDesktopServices::setUrlHandler(scheme, &browser, "open"), so it must
    // stay a slot taking a const QUrl &.
    void open(const QUrl &url) { opened.append(url); }
};

// All tests share one 1000 by 700 window and one settings file in a temporary folder for the whole
// run; cleanup() puts the shared state back after each test.
class TestCommonUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void toastWithoutOverlayShowsNothing();
    void toastIsCentredRightOfTheMenu();
    void twoToastsLeaveOnlyTheSecond();
    void toastHide();
    void clipboard();
    void linksOpenOnlyWebAddresses_data();
    void linksOpenOnlyWebAddresses();

    void confirmIcons_data();
    void confirmIcons();
    void confirmResults_data();
    void confirmResults();
    void multiButtons();

    void inputDialogTrimsAndLimits_data();
    void inputDialogTrimsAndLimits();
    void inputDialogCancelAndOutside();
    void dialogOutlivedByItsWindow();
    void dialogHoldsBackKeysOfTheScreen();

    void switchLanguage();
    void helpers();

    void saveDialogStartsInAFolderThatExists_data();
    void saveDialogStartsInAFolderThatExists();

private:
    QWidget *m_window = nullptr;
    std::unique_ptr<WindowNavigation> m_navigation;
    QTemporaryDir m_dir;
};

void TestCommonUi::initTestCase()
{
    // Set before anything reads or writes settings, so the "lang" value saved by switchLanguage
    // goes to the temporary file.
    SettingsStore::setFilePath(m_dir.filePath(QStringLiteral("settings.ini")));
    m_window = new QWidget;
    m_window->resize(1000, 700);
    m_window->show();
    m_navigation = std::make_unique<WindowNavigation>(m_window);
}

// Runs after every test, passed or failed: some tests clear the navigation host, and a failed
// check can leave a toast or a dialog open for the next test.
void TestCommonUi::cleanup()
{
    NavigationHost::setCurrent(m_navigation.get());
    Toast::hide();
    // Ends open dialogs from the top down with no answer; finish must take the barrier off the
    // window at once, or topmost() returns it again and this loop never ends.
    while (DialogBarrier *d = DialogBarrier::topmost(m_window))
        d->finish(std::nullopt);
    // Destroys the objects queued with deleteLater now, so nothing from this test is still around
    // when the next one starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestCommonUi::toastWithoutOverlayShowsNothing()
{
    // With no navigation host there is nowhere to put a toast: show() must make no widget and
    // leave current() null.
    NavigationHost::setCurrent(nullptr);
    Toast::show(QStringLiteral("nobody sees this"));
    QVERIFY(!Toast::current());
    QCOMPARE(toastCount(m_window), 0);
}

void TestCommonUi::toastIsCentredRightOfTheMenu()
{
    NavigationHost::setCurrent(m_navigation.get());
    QCOMPARE(Toast::navigatorKey(), m_navigation.get());
    Toast::show(QStringLiteral("Pls wait..."));
    QWidget *t = Toast::current();
    QVERIFY(t);
    QCOMPARE(Toast::currentMessage(), QStringLiteral("Pls wait..."));
    QVERIFY(t->width() >= 120);
    // Centred in the part of the window right of a 260-wide menu: 260 + (1000 - 260) / 2 = 630;
    // vertically in the middle of the 700-high window, 350.
    QVERIFY(qAbs(t->geometry().center().x() - (260 + (1000 - 260) / 2)) <= 1);
    QVERIFY(qAbs(t->geometry().center().y() - 350) <= 1);
    const auto *label = t->findChild<QLabel *>(QStringLiteral("message"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Pls wait..."));

    // With 0.0 as the third argument no menu is left aside, so the centre is the window's, 500.
    Toast::show(QStringLiteral("no menu"), 2, 0.0);
    QVERIFY(qAbs(Toast::current()->geometry().center().x() - 500) <= 1);

    // A very long message stays 24 clear of the sides and is cut.
    Toast::show(QString(5000, QLatin1Char('w')).replace(QStringLiteral("wwwww"), QStringLiteral("wwww ")), 2, 0.0);
    t = Toast::current();
    QVERIFY(t->geometry().left() >= 24);
    QVERIFY(t->geometry().right() <= 1000 - 24);
    // The replace turns 5000 w's into 1000 four-letter words with spaces, so the text can wrap;
    // 0x2026 is the ellipsis added where the text is cut.
    QVERIFY(t->findChild<QLabel *>(QStringLiteral("message"))->text().endsWith(QChar(0x2026)));
}

void TestCommonUi::twoToastsLeaveOnlyTheSecond()
{
    NavigationHost::setCurrent(m_navigation.get());
    // Durations in seconds: the first would end at 300 ms, the second at 1500 ms.
    Toast::show(QStringLiteral("first"), 0.3);
    Toast::show(QStringLiteral("second"), 1.5);
    // Destroys the replaced first toast at once, so the count below sees only what is really left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(toastCount(m_window), 1);
    QCOMPARE(Toast::currentMessage(), QStringLiteral("second"));
    // A marker timer that ends after the first toast's time and before the second's: timers end
    // in the order of their times, so at the marker the second is still there.
    int countAtMarker = -1;
    QString messageAtMarker;
    QTimer::singleShot(800, Qt::PreciseTimer, m_window, [&] {
        countAtMarker = toastCount(m_window);
        messageAtMarker = Toast::currentMessage();
    });
    // Waits, up to the default five seconds, until the 800 ms marker has run.
    QTRY_VERIFY(countAtMarker >= 0);
    QCOMPARE(countAtMarker, 1);
    QCOMPARE(messageAtMarker, QStringLiteral("second"));
    // The second toast ends by itself after its 1.5 seconds; the count then drops to 0 once it is
    // hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!Toast::current(), 5000);
    QTRY_COMPARE(toastCount(m_window), 0);
}

void TestCommonUi::toastHide()
{
    NavigationHost::setCurrent(m_navigation.get());
    Toast::show(QStringLiteral("x"), 60);
    QVERIFY(Toast::current());
    Toast::hide();
    QVERIFY(!Toast::current());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(toastCount(m_window), 0);
}

void TestCommonUi::clipboard()
{
    NavigationHost::setCurrent(m_navigation.get());
    // Copying also shows a toast with the translated "clip_copy" text, which is why a navigation
    // host is set first.
    desktop::setClipboardData(QStringLiteral("866123456789012"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("866123456789012"));
    QCOMPARE(Toast::currentMessage(), qtTrId("clip_copy"));
}

void TestCommonUi::linksOpenOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    // Only http and https addresses with a host are handed on; every other scheme, a missing host
    // or a relative address is refused.
    QTest::newRow("https") << "https://www.example.net/pp_vorlink.html" << true;
    QTest::newRow("http") << "http://127.0.0.1:8081/pp_vorlink.html" << true;
    QTest::newRow("scheme in capitals") << "HTTPS://www.example.net/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("another program") << "mailto:someone@example.net" << false;
    QTest::newRow("no host") << "https:///path" << false;
    QTest::newRow("relative") << "/pp_vorlink.html" << false;
}

void TestCommonUi::linksOpenOnlyWebAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    LinkRecorder browser;
    // A handler for every scheme in the rows, so that an address wrongly handed on is recorded
    // here instead of reaching the real desktop.
    const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                              QStringLiteral("javascript"), QStringLiteral("mailto")};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &browser, "open");
    const bool handed = desktop::openLink(QUrl(address));
    // Removed before the checks: a failing QCOMPARE returns at once, and the handlers would
    // otherwise keep pointing at `browser` after it is destroyed.
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    QCOMPARE(handed, opened);
    // Exactly the one address when it is accepted, nothing at all when it is refused.
    QCOMPARE(browser.opened, opened ? QList<QUrl>{QUrl(address)} : QList<QUrl>{});
}

void TestCommonUi::confirmIcons_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("image");
    QTest::newRow("0 warning") << 0 << "images/warning.png";
    QTest::newRow("1 checked") << 1 << "images/checked.png";
    QTest::newRow("2 question") << 2 << "images/question.png";
    QTest::newRow("3 error") << 3 << "images/error.png";
    // As the rows show, type 5 gets the same warning image as 0, and -1 gives no icon widget at
    // all.
    QTest::newRow("5 warning") << 5 << "images/warning.png";
    QTest::newRow("-1 none") << -1 << "";
}

void TestCommonUi::confirmIcons()
{
    QFETCH(int, type);
    QFETCH(QString, image);
    auto task = Dialogs::showConfirmDialog(m_window, QStringLiteral("Delete?"), type);
    DialogBarrier *d = DialogBarrier::topmost(m_window);
    QVERIFY(d);
    QCOMPARE(d->panel()->width(), 360);
    QWidget *icon = child<QWidget>(d, "icon");
    QCOMPARE(icon ? icon->property("image").toString() : QString(), image);
    if (icon)
        QCOMPARE(icon->size(), QSize(48, 48));
    // Ended with OK, whose answer is 1, so the task finishes and the next row starts with no
    // dialog left open.
    QTest::mouseClick(child<QAbstractButton>(d, "ok"), Qt::LeftButton);
    QCOMPARE(QCoro::waitFor(task), std::optional<int>(1));
}

void TestCommonUi::confirmResults_data()
{
    QTest::addColumn<QString>("action"); // ok, cancel, outside, escape
    QTest::addColumn<bool>("dismissible");
    QTest::addColumn<bool>("showCancel");
    // -1 stands for no answer (std::nullopt), which an outside click or Escape gives on a
    // dismissible dialog.
    QTest::addColumn<int>("expected"); // -1 for none
    QTest::newRow("ok") << "ok" << true << true << 1;
    QTest::newRow("cancel") << "cancel" << true << true << 0;
    QTest::newRow("outside") << "outside" << true << true << -1;
    QTest::newRow("escape") << "escape" << true << true << -1;
    // Not dismissible: the outside click must be ignored and the dialog is then ended with OK, so
    // the answer is 1.
    QTest::newRow("outside, not dismissible") << "outside" << false << true << 1;
    QTest::newRow("no cancel button") << "ok" << true << false << 1;
}

void TestCommonUi::confirmResults()
{
    QFETCH(QString, action);
    QFETCH(bool, dismissible);
    QFETCH(bool, showCancel);
    QFETCH(int, expected);
    ConfirmDialogOptions o;
    o.barrierDismissible = dismissible;
    o.showCancelButton = showCancel;
    o.ext = QStringLiteral("cannot be undone");
    o.okText = QStringLiteral("Delete");
    // Any widget can be placed in the dialog; it is found again below by the object name
    // "theChild".
    o.child = new QLabel(QStringLiteral("child"));
    o.child->setObjectName(QStringLiteral("theChild"));
    auto task = Dialogs::showConfirmDialog(m_window, QStringLiteral("Delete the terminal?"), 0, o);
    DialogBarrier *d = DialogBarrier::topmost(m_window);
    QVERIFY(d);
    QCOMPARE(child<QLabel>(d, "message")->text(), QStringLiteral("Delete the terminal?"));
    QCOMPARE(child<QLabel>(d, "ext")->text(), QStringLiteral("cannot be undone"));
    QVERIFY(child<QLabel>(d, "theChild"));
    QCOMPARE(child<QAbstractButton>(d, "ok")->text(), QStringLiteral("Delete"));
    QCOMPARE(child<QAbstractButton>(d, "cancel") != nullptr, showCancel);
    // Centred in the window, sized to its contents, laid out top to bottom.
    const QRect panel = d->panel()->geometry();
    QVERIFY(qAbs(panel.center().x() - 500) <= 1);
    QVERIFY(qAbs(panel.center().y() - 350) <= 1);
    auto *okButton = child<QAbstractButton>(d, "ok");
    auto *messageLabel = child<QLabel>(d, "message");
    QVERIFY(okButton->isVisible());
    QVERIFY(messageLabel->isVisible());
    QVERIFY(d->panel()->rect().contains(okButton->geometry()));
    QVERIFY(messageLabel->geometry().bottom() < child<QLabel>(d, "theChild")->geometry().top());
    QVERIFY(child<QLabel>(d, "ext")->geometry().bottom() < okButton->geometry().top());

    if (action == QStringLiteral("ok")) {
        QTest::mouseClick(child<QAbstractButton>(d, "ok"), Qt::LeftButton);
    } else if (action == QStringLiteral("cancel")) {
        QTest::mouseClick(child<QAbstractButton>(d, "cancel"), Qt::LeftButton);
    } else if (action == QStringLiteral("escape")) {
        QTest::keyClick(d, Qt::Key_Escape);
    } else {
        // (5, 5) is on the barrier but outside the centred panel, so it counts as a click outside
        // the dialog.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
        if (!dismissible) {
            // Lets any queued reaction to the click run before checking that the task is still
            // pending and the dialog still on top.
            QCoreApplication::processEvents();
            QVERIFY(!task.isReady());
            QVERIFY(DialogBarrier::topmost(m_window) == d);
            QTest::mouseClick(child<QAbstractButton>(d, "ok"), Qt::LeftButton);
        }
    }
    const std::optional<int> result = QCoro::waitFor(task);
    QCOMPARE(result, expected < 0 ? std::optional<int>() : std::optional<int>(expected));
    QVERIFY(!DialogBarrier::topmost(m_window));
}

void TestCommonUi::multiButtons()
{
    QList<DialogButton> buttons;
    for (int i = 0; i < 5; ++i)
        buttons.append(DialogButton{QStringLiteral("Choice %1").arg(i), std::nullopt, 120.0, std::nullopt, QVariant(i * 10)});
    buttons[1].color = QColor(Qt::green);
    auto task = Dialogs::showConfirmDialogMultiButtons(m_window, QStringLiteral("Which?"), buttons, QStringLiteral("second line"));
    DialogBarrier *d = DialogBarrier::topmost(m_window);
    QVERIFY(d);
    QCOMPARE(child<QLabel>(d, "secondLine")->text(), QStringLiteral("second line"));
    QVERIFY(child<QWidget>(d, "icon"));
    auto *b0 = child<QAbstractButton>(d, "button0");
    auto *b1 = child<QAbstractButton>(d, "button1");
    auto *b4 = child<QAbstractButton>(d, "button4");
    QCOMPARE(b0->width(), 120);
    // right() is x + width - 1, so x of button1 minus (right of button0 + 1) is the gap between
    // them.
    QCOMPARE(b1->x() - b0->geometry().right() - 1, 12); // 12 apart
    QVERIFY(b4->y() > b0->y()); // five of 120 do not fit in one row: wrapped
    QTest::mouseClick(child<QAbstractButton>(d, "button3"), Qt::LeftButton);
    QCOMPARE(QCoro::waitFor(task), std::optional<QVariant>(QVariant(30)));

    // No second line this time; a click outside the panel ends it with no answer.
    auto outside = Dialogs::showConfirmDialogMultiButtons(m_window, QStringLiteral("Which?"), buttons, QString());
    QTest::mouseClick(DialogBarrier::topmost(m_window), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(QCoro::waitFor(outside), std::optional<QVariant>());
}

void TestCommonUi::inputDialogTrimsAndLimits_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("limit"); // 0: none
    QTest::addColumn<int>("maxLength"); // 0: none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("counter");
    QTest::newRow("value trimmed on OK") << "  Team A  " << 0 << 0 << "" << false << "Team A" << "";
    // A value of blanks only answers an empty string, not std::nullopt: the dialog was confirmed,
    // with Enter.
    QTest::newRow("blanks only give empty") << "" << 0 << 0 << "   " << true << "" << "";
    // With a limit of 8 a Latin letter counts as one of 16 units, so the 17th is refused and the
    // counter shows 16 / 16.
    QTest::newRow("17th letter refused") << "" << 8 << 0 << "abcdefghijklmnopq" << true << "abcdefghijklmnop" << "16 / 16";
    // Each ideograph counts as two units: 8 of them fill the 16 and the ninth is refused.
    QTest::newRow("8 ideographs fill it") << "" << 8 << 0 << QStringLiteral("一二三四五六七八九") << false
                                          << QStringLiteral("一二三四五六七八") << "16 / 16";
    QTest::newRow("maxLength 24") << "" << 0 << 24 << QString(30, QLatin1Char('n')) << false << QString(24, QLatin1Char('n')) << "";
    // A limit of 5 allows 10 units, so the 12-letter starting value is cut to its first 10
    // letters.
    QTest::newRow("initial value over the limit is cut") << QStringLiteral("abcdefghijkl") << 5 << 0 << "" << true << "abcdefghij"
                                                         << "10 / 10";
}

void TestCommonUi::inputDialogTrimsAndLimits()
{
    QFETCH(QString, value);
    QFETCH(int, limit);
    QFETCH(int, maxLength);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QString, expected);
    QFETCH(QString, counter);
    InputDialogOptions o;
    o.value = value;
    if (limit)
        o.limitedChineseWordsLength = limit;
    if (maxLength)
        o.maxLength = maxLength;
    // The counter is turned on only in the rows that expect one; the others expect an empty
    // counter text.
    o.showCountTip = !counter.isEmpty();
    auto task = Dialogs::showInputDialog(m_window, QStringLiteral("Group name"), o);
    DialogBarrier *d = DialogBarrier::topmost(m_window);
    QVERIFY(d);
    auto *field = child<MyTextField>(d, "field");
    QVERIFY(field);
    QCOMPARE(field->height(), 42);
    QCOMPARE(field->lineEdit()->placeholderText(), QStringLiteral("Group name"));
    QCOMPARE(child<QAbstractButton>(d, "ok")->width(), 78);
    QCOMPARE(child<QAbstractButton>(d, "cancel")->width(), 78);
    typeText(field->editor(), typed);
    QCOMPARE(field->counterText(), counter);
    // Enter in the field and a click on OK both confirm the dialog with the trimmed text.
    if (enter)
        QTest::keyClick(field->editor(), Qt::Key_Return);
    else
        QTest::mouseClick(child<QAbstractButton>(d, "ok"), Qt::LeftButton);
    QCOMPARE(QCoro::waitFor(task), std::optional<QString>(expected));
}

void TestCommonUi::inputDialogCancelAndOutside()
{
    InputDialogOptions o;
    o.value = QStringLiteral("kept?");
    // The starting value is not returned when the dialog is cancelled or closed from outside: both
    // answer std::nullopt.
    auto cancelled = Dialogs::showInputDialog(m_window, QString(), o);
    QTest::mouseClick(child<QAbstractButton>(DialogBarrier::topmost(m_window), "cancel"), Qt::LeftButton);
    QCOMPARE(QCoro::waitFor(cancelled), std::optional<QString>());
    auto outside = Dialogs::showInputDialog(m_window, QString(), o);
    QTest::mouseClick(DialogBarrier::topmost(m_window), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(QCoro::waitFor(outside), std::optional<QString>());
}

void TestCommonUi::dialogOutlivedByItsWindow()
{
    // Its own window, so that deleting it leaves the shared m_window for the other tests.
    auto *window = new QWidget;
    window->resize(400, 300);
    window->show();
    auto task = Dialogs::showConfirmDialog(window, QStringLiteral("?"), 2);
    QVERIFY(DialogBarrier::topmost(window));
    delete window; // the screen goes away with its dialog open
    // The task still ends, with no answer, so code awaiting it is not left waiting after its
    // screen is gone.
    QCOMPARE(QCoro::waitFor(task), std::optional<int>());
}

void TestCommonUi::dialogHoldsBackKeysOfTheScreen()
{
    auto *screenField = new QLineEdit(m_window);
    screenField->setGeometry(10, 10, 200, 30);
    screenField->show();
    screenField->setFocus();
    auto task = Dialogs::showConfirmDialog(m_window, QStringLiteral("?"), 0);
    // The field behind the open dialog has the focus, yet the typed keys must not reach it.
    QTest::keyClicks(screenField, QStringLiteral("abc"));
    QCOMPARE(screenField->text(), QString());
    QTest::mouseClick(child<QAbstractButton>(DialogBarrier::topmost(m_window), "cancel"), Qt::LeftButton);
    // Cancel answers 0, unlike a click outside, which answers nothing.
    QCOMPARE(QCoro::waitFor(task), std::optional<int>(0));
    // Destroys what the closed dialog queued for deletion before typing again, so the second
    // typing shows the field accepting keys once the dialog is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::keyClicks(screenField, QStringLiteral("abc"));
    QCOMPARE(screenField->text(), QStringLiteral("abc"));
    delete screenField;
}

void TestCommonUi::switchLanguage()
{
    UiLanguage::setCode(QStringLiteral("en"));
    auto task = Dialogs::toSwitchLang(m_window);
    DialogBarrier *d = DialogBarrier::topmost(m_window);
    QVERIFY(d);
    QVERIFY(!child<QWidget>(d, "icon")); // no icon
    auto *en = child<MyCheckBox>(d, "en");
    auto *zh = child<MyCheckBox>(d, "zh");
    QVERIFY(en && zh);
    QCOMPARE(en->title(), QStringLiteral("English"));
    QCOMPARE(zh->title(), QStringLiteral("简体中文"));
    QVERIFY(en->isChecked());
    QVERIFY(!zh->isChecked());
    // The two boxes behave as one choice: ticking zh unticks en, switches the language and saves
    // "lang" at once, before the dialog ends.
    QTest::mouseClick(zh, Qt::LeftButton);
    QVERIFY(zh->isChecked());
    QVERIFY(!en->isChecked());
    QCOMPARE(UiLanguage::code(), QStringLiteral("zh"));
    QCOMPARE(SettingsStore::read(QStringLiteral("lang")), std::optional<QString>(QStringLiteral("zh")));
    // Ended by a click outside: the choice stays.
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(QCoro::waitFor(task), std::optional<int>());
    QCOMPARE(UiLanguage::code(), QStringLiteral("zh"));

    // Opens again on the saved choice, zh; OK after ticking en answers 1 and switches back, which
    // also leaves English for any test that follows.
    auto again = Dialogs::toSwitchLang(m_window);
    d = DialogBarrier::topmost(m_window);
    QVERIFY(child<MyCheckBox>(d, "zh")->isChecked());
    QTest::mouseClick(child<MyCheckBox>(d, "en"), Qt::LeftButton);
    QTest::mouseClick(child<QAbstractButton>(d, "ok"), Qt::LeftButton);
    QCOMPARE(QCoro::waitFor(again), std::optional<int>(1));
    QCOMPARE(UiLanguage::code(), QStringLiteral("en"));
}

void TestCommonUi::helpers()
{
    QPixmap red(2, 1);
    red.fill(QColor(255, 0, 0, 200));
    // The grey copy keeps the alpha of 200 and makes red and green equal.
    const QImage grey = styling::toGrey(red).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qRed(grey.pixel(0, 0)), 54);
    QCOMPARE(qGreen(grey.pixel(0, 0)), 54);
    QCOMPARE(qAlpha(grey.pixel(0, 0)), 200);

    // The unique_ptrs own widgets made without a parent, so each test run frees them itself.
    std::unique_ptr<MyButton> b(styling::getStyleButton1(QStringLiteral("Copy"), {}));
    b->adjustSize();
    QCOMPARE(b->size(), QSize(50, 26));
    // A title longer than 50 pixels is never cut: the button grows to hold it and its padding.
    std::unique_ptr<MyButton> wide(styling::getStyleButton1(QStringLiteral("Select groups to join"), {}));
    wide->adjustSize();
    const int title = QFontMetrics(wide->font()).horizontalAdvance(wide->text());
    // The button is at least the title's width plus 8, whatever width the font gives the title.
    QVERIFY2(title > 50 && wide->width() >= title + 8, qPrintable(QString::number(wide->width())));
    QCOMPARE(wide->height(), 26);

    QStringList submitted;
    auto options = styling::textFieldDefaults();
    options.onSubmitted = [&](const QString &t) { submitted.append(QStringLiteral("[") + t + QStringLiteral("]")); };
    std::unique_ptr<MyTextField> field(styling::getTextField(12, options));
    field->show();
    typeText(field->editor(), QStringLiteral("abc"));
    QVERIFY(field->clearButton()->isVisible());
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    // Typing "abc" submits nothing; the clear button submits the empty text exactly once, hence
    // the single "[]".
    QCOMPARE(submitted, QStringList{QStringLiteral("[]")});
    // The first argument of getTextField becomes the field's maxLength.
    QCOMPARE(field->rules().maxLength, std::optional<int>(12));

    std::unique_ptr<QWidget> indicator(styling::getProgressIndicator(Qt::white));
    QCOMPARE(indicator->width(), 18);
    std::unique_ptr<QWidget> rich(styling::getRichText({{QStringLiteral("a"), Qt::red, 20}, {QStringLiteral("b"), {}, {}}}, Qt::black, 12));
    QVERIFY(rich->sizeHint().width() > 0);
    std::unique_ptr<QWidget> arrow(styling::_rightArrow());
    QCOMPARE(static_cast<QLabel *>(arrow.get())->pixmap().height(), 24);
}

void TestCommonUi::saveDialogStartsInAFolderThatExists_data()
{
    QTest::addColumn<int>("kind");
    // FreshHome makes this folder, if any, in the temporary home before the check.
    QTest::addColumn<QString>("made");     // the folder made in the home folder, "" for none
    QTest::addColumn<QString>("expected"); // where the dialog starts, "" for the home folder
    const int documents = QStandardPaths::DocumentsLocation;
    const int music = QStandardPaths::MusicLocation;
    QTest::newRow("fresh home, documents") << documents << QString() << QString();
    QTest::newRow("documents there") << documents << QStringLiteral("Documents") << QStringLiteral("Documents");
    QTest::newRow("fresh home, music") << music << QString() << QString();
    QTest::newRow("music there") << music << QStringLiteral("Music") << QStringLiteral("Music");
    // Asking for Documents when only Music exists falls back to the home folder: a folder is used
    // only if it is the one asked for and it exists.
    QTest::newRow("another folder there") << documents << QStringLiteral("Music") << QString();
}

void TestCommonUi::saveDialogStartsInAFolderThatExists()
{
    QFETCH(int, kind);
    QFETCH(QString, made);
    QFETCH(QString, expected);
    // HOME points at an empty temporary folder for this row only; the destructor puts HOME and
    // XDG_CONFIG_HOME back at the end of the function.
    test::FreshHome home;
    QVERIFY(home.isValid());
    if (!made.isEmpty())
        home.make(made);
    const QString folder = expected.isEmpty() ? home.path() : home.path() + QLatin1Char('/') + expected;
    const auto location = QStandardPaths::StandardLocation(kind);
    QCOMPARE(folders::saveFolder(location), folder);

    SaveDialogOptions options;
    options.title = QStringLiteral("Save");
    options.fileName = QStringLiteral("devices.csv");
    options.nameFilter = QStringLiteral("CSV (*.csv)");
    options.defaultSuffix = QStringLiteral("csv");
    options.folder = location;
    options.objectName = QStringLiteral("saveDialog");
    QStringList chosen;
    QPointer<QFileDialog> dialog = Dialogs::openSaveDialog(m_window, options, [&](const QString &path) { chosen.append(path); });
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->objectName(), QStringLiteral("saveDialog"));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->directory().absolutePath(), folder);
    QCOMPARE(dialog->selectedFiles(), QStringList{folder + QStringLiteral("/devices.csv")});
    // Called directly on this thread, so the callback has already recorded the path when the next
    // line checks it.
    QMetaObject::invokeMethod(dialog, "accept");
    QCOMPARE(chosen, QStringList{folder + QStringLiteral("/devices.csv")});
    // The dialog is destroyed only some time after accept, not within it, hence the wait for the
    // QPointer to turn null.
    QTRY_VERIFY(!dialog); // gone once closed
}

QTEST_MAIN(TestCommonUi)
#include "tst_common_ui.moc"
