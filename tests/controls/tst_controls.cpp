// The control kit: MyTextField's input rules as a table of edits, and the pressed/tap
// behaviour of the tappable controls.
#include "my_button.h"
#include "my_check_box.h"
#include "my_list_title.h"
#include "my_text_field.h"
#include "pressable.h"
#include "wheel_picker.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace vorlink;

namespace {

// Types `text` one character (or surrogate pair) at a time, as a keyboard would.
void type(QWidget *editor, const QString &text)
{
    // Walks the string one UTF-16 unit at a time, but joins a high surrogate with the unit after
    // it. An emoji such as U+1F600 then arrives as one key event carrying both units, as a
    // keyboard sends it, so the filters see the whole character and not two halves.
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString unit(text.at(i));
        // The bounds check stops a lone high surrogate at the end of the string from reading past
        // it; such a unit is sent on its own.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            unit += text.at(++i);
        // Key code 0 with non-empty text makes the editor treat the event as plain text input. The
        // release is sent too, so each character is a full press and release.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, unit);
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, unit);
        QApplication::sendEvent(editor, &release);
    }
}

// Puts the text on the system clipboard and pastes it into whichever editor the field built:
// lineEdit() when present, otherwise the multi-line textEdit(). The insertion then takes the same
// path as a user's paste, and the test replaces the clipboard's contents.
void paste(MyTextField &field, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    if (field.lineEdit())
        field.lineEdit()->paste();
    else
        field.textEdit()->paste();
}

// One step of an edit script: Type sends key events, Paste goes through the clipboard, Set calls
// setText from code, and Backspace presses the key once with its text ignored.
enum Kind { Type, Paste, Set, Backspace };
struct Edit {
    Kind kind;
    QString text;
};

} // namespace

// These declarations let QTest::addColumn and QFETCH carry these types through the data tables.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(QList<Edit>)
Q_DECLARE_METATYPE(MyTextField::Options)

class TestControls : public QObject {
    Q_OBJECT
private slots:
    // Each name_data slot fills a table, and QTest runs the slot of the same name once per row.
    void weight_data();
    void weight();

    void edits_data();
    void edits();
    void multiLineFollowsTheSameRules();

    void counter_data();
    void counter();
    void clearButton_data();
    void clearButton();
    void submitAndChange();

    void buttonPressedAndDisabled();
    void circleButtonSelectedIgnoresTaps();
    void listTitlePressAndTap();
    void checkBox();
    void hyperlinkHover();
    void wheelPicker_data();
    void wheelPicker();
};

// A character from U+4E00 to U+9FA5, both ends included, weighs 2 and any other UTF-16 unit weighs
// 1. So "ab中" is 1 + 1 + 2 = 4, and an emoji outside the BMP is its two units, 1 + 1 = 2.
void TestControls::weight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("weight");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("latin") << "ab" << 2;
    QTest::newRow("two latin and one ideograph") << QStringLiteral("ab中") << 4;
    QTest::newRow("range start and end") << QStringLiteral("\u4E00\u9FA5") << 4;
    QTest::newRow("outside the range") << QStringLiteral("\u9FA6\u3400、") << 3;
    QTest::newRow("surrogate pair counts its two units") << QStringLiteral("\U0001F600") << 2;
}

void TestControls::weight()
{
    QFETCH(QString, text);
    QTEST(TextInputRules::calculateStringLength(text), "weight");
}

// The budget in weight is twice limitedChineseWordsLength. A limit of 5 gives 10 units, so five
// ideographs (10) fit and a sixth (12) is refused.
void TestControls::edits_data()
{
    QTest::addColumn<MyTextField::Options>("options");
    QTest::addColumn<QList<Edit>>("steps");
    QTest::addColumn<QString>("expected");

    MyTextField::Options limit5;
    limit5.limitedChineseWordsLength = 5;
    QTest::newRow("four ideographs fit") << limit5 << QList<Edit>{{Type, QStringLiteral("一二三四")}} << QStringLiteral("一二三四");
    QTest::newRow("the fifth reaches the limit") << limit5 << QList<Edit>{{Type, QStringLiteral("一二三四五")}} << QStringLiteral("一二三四五");
    QTest::newRow("the sixth is refused") << limit5 << QList<Edit>{{Type, QStringLiteral("一二三四五六")}} << QStringLiteral("一二三四五");
    // "abcdef" weighs 6 and the pasted "ghijk" would bring it to 11, over 10. The whole paste is
    // dropped rather than cut, unlike the maxLength rows below.
    QTest::newRow("a refused paste keeps the text") << limit5
        << QList<Edit>{{Type, QStringLiteral("abcdef")}, {Paste, QStringLiteral("ghijk")}} << QStringLiteral("abcdef");
    QTest::newRow("latin after ideographs") << limit5 << QList<Edit>{{Type, QStringLiteral("一二三四ab")}} << QStringLiteral("一二三四ab");
    // "abcdefghi" weighs 9 and the ideograph would make it 11, so it is refused although one unit
    // is left.
    QTest::newRow("an ideograph that would pass the limit") << limit5 << QList<Edit>{{Type, QStringLiteral("abcdefghi一")}}
                                                             << QStringLiteral("abcdefghi");

    MyTextField::Options limit8;
    limit8.limitedChineseWordsLength = 8;
    QTest::newRow("17th latin letter refused") << limit8 << QList<Edit>{{Type, QStringLiteral("abcdefghijklmnopq")}}
                                               << QStringLiteral("abcdefghijklmnop");

    MyTextField::Options plain;
    // Emoji from the supplementary planes and the BMP symbols U+2600 and U+2764 are all stripped;
    // the letters between them stay.
    QTest::newRow("emoji pasted are removed") << plain
        << QList<Edit>{{Paste, QStringLiteral("a\U0001F600b\u2600c\u2764d\U0001F680e\U0001FA75f")}} << QStringLiteral("abcdef");
    QTest::newRow("emoji typed are removed") << plain << QList<Edit>{{Type, QStringLiteral("x\U0001F914y")}} << QStringLiteral("xy");
    // U+25A0 and U+2B50 survive, so the emoji filter does not drop every symbol.
    QTest::newRow("other symbols stay") << plain << QList<Edit>{{Type, QStringLiteral("a\u25A0\u2B50")}} << QStringLiteral("a\u25A0\u2B50");

    MyTextField::Options digits;
    digits.isNumbericFormat = true;
    QTest::newRow("digits: 12a keeps 12") << digits << QList<Edit>{{Type, QStringLiteral("12a")}} << QStringLiteral("12");
    // Only ASCII digits stay: the minus, the blank, the letter and the full-width ４ are dropped,
    // leaving "123".
    QTest::newRow("digits: pasted text filtered") << digits << QList<Edit>{{Paste, QStringLiteral("1-2 3x４")}} << QStringLiteral("123");

    MyTextField::Options alpha;
    alpha.isNumbericAlphaFormat = true;
    // Letters, digits, the underscore, [ and . ! @ # $ % ^ & * pass. The ideograph, ~, the blank
    // and - are removed.
    QTest::newRow("alphanumeric class") << alpha << QList<Edit>{{Type, QStringLiteral("aZ9_[中.!@#$%^&*~ -")}}
                                        << QStringLiteral("aZ9_[.!@#$%^&*");
    MyTextField::Options email;
    email.isEmailFormat = true;
    // A limit of 16 (32 units) is combined with maxLength 32, so the 40-letter paste below is cut
    // to 32 characters rather than refused.
    email.limitedChineseWordsLength = 16;
    email.maxLength = 32;
    QTest::newRow("e-mail: our demo address") << email << QList<Edit>{{Type, QStringLiteral("demo-zh@vorlink.test")}}
                                              << QStringLiteral("demo-zh@vorlink.test");
    QTest::newRow("e-mail: every special character") << email
        << QList<Edit>{{Type, QStringLiteral(".!#$%&'*+-/=?^_`{|}~@")}} << QStringLiteral(".!#$%&'*+-/=?^_`{|}~@");
    QTest::newRow("e-mail: blanks, brackets and others dropped") << email
        << QList<Edit>{{Paste, QStringLiteral("a b(c)d,e;f:g<h>i[j]k\\l\"m中néo😀p")}} << QStringLiteral("abcdefghijklmnop");
    QTest::newRow("e-mail: field cut at 32") << email << QList<Edit>{{Paste, QString(40, QLatin1Char('a'))}}
                                             << QString(32, QLatin1Char('a'));

    MyTextField::Options digitsLimited = digits;
    digitsLimited.limitedChineseWordsLength = 2;
    // A limit of 2 gives 4 units, so typing "123456" stops at "1234".
    QTest::newRow("digit field cut to the limit") << digitsLimited << QList<Edit>{{Type, QStringLiteral("123456")}} << QStringLiteral("1234");

    MyTextField::Options max3;
    max3.maxLength = 3;
    QTest::newRow("maxLength refuses a fourth") << max3 << QList<Edit>{{Type, QStringLiteral("abcd")}} << QStringLiteral("abc");
    // After "a", the paste "bcdef" is cut to the two characters that still fit under maxLength 3.
    QTest::newRow("maxLength cuts a paste") << max3 << QList<Edit>{{Type, QStringLiteral("a")}, {Paste, QStringLiteral("bcdef")}}
                                            << QStringLiteral("abc");
    // Emoji are removed before counting, so "ab" and "c" count 3 and all fit.
    QTest::newRow("emoji removed before maxLength") << max3 << QList<Edit>{{Paste, QStringLiteral("\U0001F600ab\U0001F600c")}}
                                                    << QStringLiteral("abc");

    // setText cuts instead of refusing. Ten latin letters use all 10 units, so every ideograph
    // after them is dropped.
    QTest::newRow("set from outside is cut") << limit5 << QList<Edit>{{Set, QStringLiteral("abcdefghij一二三四五")}} << QStringLiteral("abcdefghij");
    // The cut keeps the character that crosses the budget. "abcdefghi" is 9 and the first
    // ideograph makes 11 and stays; the second is dropped.
    QTest::newRow("cut may end one over") << limit5 << QList<Edit>{{Set, QStringLiteral("abcdefghi一二")}} << QStringLiteral("abcdefghi一");
    // setText applies the length cut but not the character filters, so a digits-only field keeps
    // letters and an emoji set from code.
    QTest::newRow("set from outside is not filtered") << digits << QList<Edit>{{Set, QStringLiteral("ab\U0001F600")}}
                                                      << QStringLiteral("ab\U0001F600");
    // Set fills 10 units, Backspace removes one ideograph to leave 8, and "ab" brings it back to
    // exactly 10.
    QTest::newRow("editing after a set") << limit5 << QList<Edit>{{Set, QStringLiteral("一二三四五")}, {Backspace, {}}, {Type, QStringLiteral("ab")}}
                                         << QStringLiteral("一二三四ab");
}

void TestControls::edits()
{
    // Each row builds a fresh field and replays its steps in order, so earlier steps decide what
    // later ones may add.
    QFETCH(MyTextField::Options, options);
    QFETCH(QList<Edit>, steps);
    QFETCH(QString, expected);
    MyTextField field(options);
    field.show();
    for (const Edit &e : steps) {
        if (e.kind == Type)
            type(field.editor(), e.text);
        else if (e.kind == Paste)
            paste(field, e.text);
        else if (e.kind == Backspace)
            QTest::keyClick(field.editor(), Qt::Key_Backspace);
        else
            field.setText(e.text);
    }
    // The cursor check uses lineEdit(), which every row here has because none sets maxLines.
    QCOMPARE(field.text(), expected);
    // The cursor never lands outside the text.
    QVERIFY(field.lineEdit()->cursorPosition() <= field.text().size());
}

// maxLines 3 makes the field build a text edit, and the same filters apply. With 4 units, "a", the
// dropped emoji, "b" and the ideograph give 1 + 1 + 2 = 4, and the final "c" is refused.
void TestControls::multiLineFollowsTheSameRules()
{
    MyTextField::Options o;
    o.maxLines = 3;
    o.limitedChineseWordsLength = 2;
    QStringList changes;
    o.onChanged = [&](const QString &t) { changes.append(t); };
    MyTextField field(o);
    field.show();
    QVERIFY(field.textEdit());
    type(field.editor(), QStringLiteral("a\U0001F600b一c"));
    QCOMPARE(field.text(), QStringLiteral("ab一"));
    // The last onChanged call carries the filtered text, not the raw keystrokes.
    QCOMPARE(changes.last(), QStringLiteral("ab一"));
    // "一二三" weighs 6, so setText cuts it to the two ideographs that fill the 4 units.
    field.setText(QStringLiteral("一二三"));
    QCOMPARE(field.text(), QStringLiteral("一二"));
}

// The counter reads weight over budget: "ab一" weighs 4 against twice the limit of 5, giving "4 /
// 10".
void TestControls::counter_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("counter");
    QTest::newRow("4 / 10") << 5 << QStringLiteral("ab一") << "4 / 10";
    QTest::newRow("0 / 16") << 8 << QString() << "0 / 16";
    QTest::newRow("16 / 16") << 8 << QStringLiteral("一二三四五六七八") << "16 / 16";
}

void TestControls::counter()
{
    QFETCH(int, limit);
    QFETCH(QString, typed);
    MyTextField::Options o;
    o.limitedChineseWordsLength = limit;
    o.showCountTip = true;
    MyTextField field(o);
    field.show();
    type(field.editor(), typed);
    QTEST(field.counterText(), "counter");
    // The label is found by its object name. isVisible() can only be true because the field was
    // shown.
    const auto *label = field.findChild<QLabel *>(QStringLiteral("counter"));
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->text(), field.counterText());

    MyTextField::Options noTip = o;
    noTip.showCountTip = false;
    // With showCountTip off, counterText() is empty, even for a field that is never shown.
    MyTextField silent(noTip);
    QCOMPARE(silent.counterText(), QString());
}

void TestControls::clearButton_data()
{
    // The rows fix how one clear click is routed. onClear alone is called if set; otherwise
    // onChanged with the empty text; otherwise onSubmitted with the empty text when submitOnClear
    // is on; otherwise nothing.
    QTest::addColumn<QString>("given"); // which callbacks are given: "clear", "changed", "submit", "none"
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("onClear wins") << "clear,changed,submit" << QStringList{QStringLiteral("clear")};
    QTest::newRow("then onChanged") << "changed,submit" << QStringList{QStringLiteral("changed:")};
    QTest::newRow("then submit-on-clear") << "submit" << QStringList{QStringLiteral("submitted:")};
    QTest::newRow("nothing") << "none" << QStringList{};
}

void TestControls::clearButton()
{
    QFETCH(QString, given);
    QFETCH(QStringList, calls);
    QStringList seen;
    MyTextField::Options o;
    o.hasClear = true;
    o.submitOnClear = given.contains(QStringLiteral("submit"));
    if (given.contains(QStringLiteral("clear")))
        o.onClear = [&] { seen.append(QStringLiteral("clear")); };
    if (given.contains(QStringLiteral("changed")))
        o.onChanged = [&](const QString &t) { seen.append(QStringLiteral("changed:") + t); };
    // onSubmitted is always set, so the "none" row shows that clearing does not submit unless
    // submitOnClear is on.
    o.onSubmitted = [&](const QString &t) { seen.append(QStringLiteral("submitted:") + t); };
    MyTextField field(o);
    // Shown first, because isVisible() is false for any child of a hidden window and the
    // visibility checks would prove nothing.
    field.show();
    QVERIFY(!field.clearButton()->isVisible()); // absent for an empty field
    type(field.editor(), QStringLiteral("x"));
    QVERIFY(field.clearButton()->isVisible()); // shown as soon as one character is typed
    // Typing "x" already called onChanged in the rows that set it; clearing seen keeps only what
    // the clear click caused.
    seen.clear();
    QTest::mouseClick(field.clearButton(), Qt::LeftButton);
    QCOMPARE(field.text(), QString());
    QVERIFY(!field.clearButton()->isVisible());
    QCOMPARE(seen, calls);
}

void TestControls::submitAndChange()
{
    QStringList changed;
    QStringList submitted;
    MyTextField::Options o;
    o.onChanged = [&](const QString &t) { changed.append(t); };
    o.onSubmitted = [&](const QString &t) { submitted.append(t); };
    MyTextField field(o);
    field.show();
    type(field.editor(), QStringLiteral("ab"));
    // One call per typed character, each carrying the whole text so far.
    QCOMPARE(changed, (QStringList{QStringLiteral("a"), QStringLiteral("ab")}));
    // setText is not reported as a change, yet Return submits whatever text is current, including
    // text set from code.
    field.setText(QStringLiteral("outside")); // not an edit
    QCOMPARE(changed.size(), 2);
    QTest::keyClick(field.editor(), Qt::Key_Return);
    QCOMPARE(submitted, QStringList{QStringLiteral("outside")});
}

void TestControls::buttonPressedAndDisabled()
{
    MyButton::Options o;
    o.title = QStringLiteral("OK");
    o.color = QColor(0, 0, 255);
    o.width = 78;
    MyButton button(o);
    button.show();
    QCOMPARE(button.width(), 78);
    // Full opacity compares exactly. The pressed and disabled checks use a tolerance because 0.8
    // does not come back exactly from QColor's integer alpha.
    QCOMPARE(button.currentColor().alphaF(), 1.0f);
    QTest::mousePress(&button, Qt::LeftButton);
    QVERIFY(qAbs(button.currentColor().alphaF() - 0.8f) < 0.01f);
    QTest::mouseRelease(&button, Qt::LeftButton);
    QCOMPARE(button.currentColor().alphaF(), 1.0f);

    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
    // Disabling gives the same 0.8 alpha as a press, and clicking the disabled button emits no
    // clicked signal.
    button.setEnabled(false);
    QVERIFY(qAbs(button.currentColor().alphaF() - 0.8f) < 0.01f);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
}

void TestControls::circleButtonSelectedIgnoresTaps()
{
    // Built with an empty pixmap; its background is transparent at rest and style::kLightGrey
    // while pressed.
    MyCircleButton button(QPixmap(), 40);
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QCOMPARE(button.currentBackground(), QColor(Qt::transparent));
    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(button.currentBackground(), style::kLightGrey);
    QTest::mouseRelease(&button, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
    // A selected button keeps the grey and ignores clicks, so the spy stays at the one earlier
    // click.
    button.setSelected(true);
    QCOMPARE(button.currentBackground(), style::kLightGrey);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
}

void TestControls::listTitlePressAndTap()
{
    MyListTitle::Options o;
    o.title = QStringLiteral("My Groups");
    o.color = Qt::white;
    o.pressedColor = QColor(0xEE, 0xEE, 0xEE);
    int taps = 0;
    MyListTitle row(o);
    row.setOnTap([&] { ++taps; });
    row.resize(300, 48);
    row.show();
    QVERIFY(!row.isPressed());
    // Pressed at (10, 10), inside the 300 by 48 row; the pressed colour comes from the options.
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(row.isPressed());
    QCOMPARE(row.currentColor(), o.pressedColor);
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!row.isPressed());
    QCOMPARE(taps, 1);
    // Released outside: a cancelled press, no tap.
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(10, 10));
    // x = 400 lies past the row's 300-pixel width, so the release ends the press without a tap.
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(400, 10));
    QVERIFY(!row.isPressed());
    QCOMPARE(taps, 1);

    QVERIFY(row.checkRect().isNull());
    row.setSelected(true);
    // Pending events run before the rectangle is read. The 16 by 16 mark's right edge must lie
    // past 250 in a 300-wide row.
    QCoreApplication::processEvents();
    QCOMPARE(row.checkRect().size(), QSize(16, 16));
    QVERIFY(row.checkRect().right() > 250); // at the right end
}

void TestControls::checkBox()
{
    // Without a handler, a click toggles the box itself.
    MyCheckBox free(QStringLiteral("English"));
    free.show();
    QTest::mouseClick(&free, Qt::LeftButton);
    QVERIFY(free.isChecked());

    MyCheckBox handled(QStringLiteral("简体中文"));
    int calls = 0;
    // With a handler, a click two pixels from the right edge calls it once and leaves the box
    // unchecked.
    handled.setOnChanged([&] { ++calls; });
    handled.show();
    QTest::mouseClick(&handled, Qt::LeftButton, {}, QPoint(handled.width() - 2, handled.height() / 2));
    QCOMPARE(calls, 1);
    QVERIFY(!handled.isChecked()); // the handler decides
}

void TestControls::hyperlinkHover()
{
    HyperlinkText link(QStringLiteral("Forgot password?"));
    link.show();
    QVERIFY(!link.isUnderlined());
    // Enter and leave are sent directly instead of moving the mouse. Hover underlines the link and
    // colours it style::kBlue; leaving removes the underline.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&link, &enter);
    QVERIFY(link.isUnderlined());
    QCOMPARE(link.currentColor(), style::kBlue);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    QVERIFY(!link.isUnderlined());
    // setAlwaysUnderlined keeps the underline without hover.
    link.setAlwaysUnderlined(true);
    QVERIFY(link.isUnderlined());
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
    int taps = 0;
    link.setOnTap([&] { ++taps; });
    QTest::mouseClick(&link, Qt::LeftButton);
    QCOMPARE(taps, 1);
}

// Entries "0" to "9" start at 5, and settled is where the picker should end and report. Dragging
// up 92 pixels, twice the 46 the click row treats as one entry, turns to 7. A 50-pixel drag rounds
// to one entry, and gestures past either end stop at 0 or 9.
void TestControls::wheelPicker_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("amount");  // pixels dragged or clicked from the centre, or wheel angle
    QTest::addColumn<int>("settled"); // -1: none
    QTest::newRow("drag up two entries") << "drag" << -92 << 7;
    QTest::newRow("drag down one entry, rounded") << "drag" << 50 << 4;
    QTest::newRow("short drag is a click on the centre") << "drag" << 3 << -1;
    QTest::newRow("drag past the end stops at the last") << "drag" << -2000 << 9;
    // Wheel amounts are angle deltas, 120 being one notch: -120 moves to 6, 240 moves up two to 3,
    // and -60 moves nothing.
    QTest::newRow("wheel down") << "wheel" << -120 << 6;
    QTest::newRow("half a wheel step") << "wheel" << -60 << -1;
    QTest::newRow("wheel up") << "wheel" << 240 << 3;
    QTest::newRow("click the entry above") << "click" << -46 << 4;
    QTest::newRow("key down") << "down" << 0 << 6;
    QTest::newRow("page up stops at the first") << "pageup" << 0 << 0;
    QTest::newRow("end") << "end" << 0 << 9;
}

void TestControls::wheelPicker()
{
    QFETCH(QString, gesture);
    QFETCH(int, amount);
    QFETCH(int, settled);
    QStringList items;
    for (int i = 0; i < 10; ++i)
        items.append(QString::number(i));
    WheelPicker wheel(items);
    // Five rows tall, so the current entry sits in the centre row with two rows above and two
    // below.
    wheel.resize(240, 5 * WheelPicker::kItemHeight);
    wheel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wheel));
    // The spy is created after this call, so the start at 5 is never counted.
    wheel.setCurrentIndex(5); // not reported
    QSignalSpy spy(&wheel, &WheelPicker::settled);
    const QPoint centre = wheel.rect().center();
    if (gesture == QLatin1String("drag")) {
        QTest::mousePress(&wheel, Qt::LeftButton, {}, centre);
        // A move halfway along makes this a drag. A 3-pixel drag still counts as a click on the
        // centre entry, which is already current.
        QTest::mouseMove(&wheel, centre + QPoint(0, amount / 2));
        QTest::mouseRelease(&wheel, Qt::LeftButton, {}, centre + QPoint(0, amount));
    } else if (gesture == QLatin1String("wheel")) {
        // The angle delta is vertical, with an empty pixel delta and the position given in widget
        // and global coordinates.
        QWheelEvent event(QPointF(centre), wheel.mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, amount), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&wheel, &event);
    } else if (gesture == QLatin1String("click")) {
        QTest::mouseClick(&wheel, Qt::LeftButton, {}, centre + QPoint(0, amount));
    } else {
        const QMap<QString, Qt::Key> keys{{QStringLiteral("down"), Qt::Key_Down},
                                          {QStringLiteral("pageup"), Qt::Key_PageUp},
                                          {QStringLiteral("end"), Qt::Key_End}};
        // Key gestures are looked up by name in this map.
        QTest::keyClick(&wheel, keys.value(gesture));
    }
    // The marker: turning to the entry it rests on reports nothing more.
    wheel.settleAt(wheel.currentIndex());
    // A gesture yields at most one settled signal, whose first argument is the new index. Rows
    // with -1 leave the index at 5 and emit nothing.
    QCOMPARE(spy.size(), settled < 0 ? 0 : 1);
    QCOMPARE(wheel.currentIndex(), settled < 0 ? 5 : settled);
    if (settled >= 0) {
        QCOMPARE(spy.first().first().toInt(), settled);
        QCOMPARE(wheel.currentItem(), QString::number(settled));
    }
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
