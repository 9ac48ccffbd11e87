/*
 * Builds the task-message send screen as widgets over a SendMsgForm, which holds every value the
 * screen edits. Field edits write into the form as they happen. The start row and the send button
 * follow the form's startChanged and sendingChanged signals. The recipient buttons await the
 * device and group pickers and replace the form's lists, after which the chips are remade. submit
 * copies the fields, awaits the form's send, shows a toast for a refusal or for the server's
 * message, and on success leaves the page with back result 1.
 */
#include "send_msg_page.h"

#include "dialog_barrier.h"
#include "flow_layout.h"
#include "my_button.h"
#include "my_check_box.h"
#include "my_text_field.h"
#include "navigator.h"
#include "pickers.h"
#include "plain_label.h"
#include "pressable.h"
#include "styling.h"
#include "theme.h"
#include "toast.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorlink {

namespace {

const QColor kGreyText = QColor::fromRgba(0x8A000000);

constexpr qreal kTextSize = 13;

QLabel *label(QWidget *parent, qreal points = kTextSize)
{
    auto *label = new PlainLabel(parent);
    QFont f = label->font();
    f.setPointSizeF(points);
    label->setFont(f);
    // The Maximum horizontal policy keeps a label in a row no wider than its text.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return label;
}

QLabel *greyLabel(QWidget *parent, qreal points = 12)
{
    QLabel *grey = label(parent, points);
    // Grey paragraphs switch back to Preferred, so word-wrapped text can take the row's width.
    grey->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QPalette p = grey->palette();
    p.setColor(QPalette::WindowText, kGreyText);
    grey->setPalette(p);
    return grey;
}

QString refusalText(const QString &id)
{
    // Any id other than "no_dev_sel" gets the text-length refusal.
    if (id == QLatin1String("no_dev_sel")) {
        //% "No device selected"
        return qtTrId("no_dev_sel");
    }
    //% "The message content must be at least 2 words'"
    return qtTrId("task_msg_p4");
}

// The date-and-time picker: 24-hour, to the minute, between the two moments. It ends with the
// chosen QDateTime, or none when cancelled.
DialogBarrier *openStartPicker(QWidget *context, const QDateTime &earliest, const QDateTime &latest)
{
    QWidget *host = DialogBarrier::hostFor(context);
    // With no host to cover there is no picker, and the caller then does nothing.
    if (!host)
        return nullptr;
    auto *barrier = new DialogBarrier(host, 320, true);
    barrier->setObjectName(QStringLiteral("startPicker"));
    auto *column = new QVBoxLayout(barrier->panel());
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(16);
    auto *edit = new QDateTimeEdit(barrier->panel());
    edit->setObjectName(QStringLiteral("startEdit"));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    edit->setCalendarPopup(true);
    edit->setDateTimeRange(earliest, latest);
    // The picker opens at the earliest allowed minute.
    edit->setDateTime(earliest);
    column->addWidget(edit);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    //% "Cancel"
    auto *cancel = new MyButton({.title = qtTrId("cancel"), .width = 78, .height = 32}, barrier->panel());
    cancel->setObjectName(QStringLiteral("cancel"));
    //% "OK"
    auto *ok = new MyButton({.title = qtTrId("ok"), .color = style::kRed, .width = 78, .height = 32}, barrier->panel());
    ok->setObjectName(QStringLiteral("ok"));
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    buttons->addStretch();
    column->addLayout(buttons);
    QObject::connect(cancel, &QAbstractButton::clicked, barrier, [barrier] { barrier->finish(std::nullopt); });
    // OK ends with the edit's moment, which chooseStart reads back with toDateTime().
    QObject::connect(ok, &QAbstractButton::clicked, barrier, [barrier, edit] { barrier->finish(edit->dateTime()); });
    barrier->open();
    return barrier;
}

} // namespace

SendMsgPage::SendMsgPage(const RouteSettings &, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_form(new SendMsgForm(services.api, this))
{
    setObjectName(QStringLiteral("sendMsgPage"));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sendMsgBody"));
    // Resizable, so the content widget is sized to the scroll area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    // The content panel is white under the whole form.
    content->setAutoFillBackground(true);
    QPalette white = content->palette();
    white.setColor(QPalette::Window, Qt::white);
    content->setPalette(white);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);

    // 1. Choosing recipients.
    auto *pick = new QHBoxLayout;
    pick->setSpacing(12);
    m_selDevices = new MyButton({.height = 32, .minWidth = 120}, content);
    m_selDevices->setObjectName(QStringLiteral("selDevices"));
    m_or = greyLabel(content);
    m_selGroups = new MyButton({.height = 32, .minWidth = 120}, content);
    m_selGroups->setObjectName(QStringLiteral("selGroups"));
    pick->addWidget(m_selDevices);
    pick->addWidget(m_or);
    pick->addWidget(m_selGroups);
    pick->addStretch();
    column->addLayout(pick);
    // The choosing coroutines are started but not awaited; each one checks after its picker that
    // the page still exists.
    connect(m_selDevices, &QAbstractButton::clicked, this, [this] { chooseDevices(); });
    connect(m_selGroups, &QAbstractButton::clicked, this, [this] { chooseGroups(); });

    // 2, 3. The chosen terminals and groups as chips.
    m_chips = new QWidget(content);
    m_chips->setObjectName(QStringLiteral("chips"));
    // Chips wrap onto further lines as the width fills.
    m_chipLayout = new FlowLayout(m_chips, 8);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chipLayout->setAlignment(Qt::AlignLeft);
    column->addWidget(m_chips);

    // 4. The message.
    MyTextField::Options mo;
    mo.width = MyTextField::kInfiniteWidth;
    mo.maxLength = SendMsgForm::kMessageMaxLength;
    mo.maxLines = SendMsgForm::kMessageMaxLines;
    mo.hasClear = true;
    mo.fillColor = styling::BACKGROUD_COLOR;
    // The form gets every edit at once, so check() sees the current text.
    mo.onChanged = [this](const QString &text) { m_form->message = text; };
    m_message = new MyTextField(mo, content);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setFixedHeight(120);
    if (QPlainTextEdit *edit = m_message->textEdit()) {
        QFont f = edit->font();
        f.setPointSizeF(kTextSize);
        edit->setFont(f);
    }
    column->addWidget(m_message);

    // 5. Start time.
    auto *start = new QHBoxLayout;
    start->setSpacing(12);
    m_startTitle = label(content);
    m_startLabel = label(content);
    m_startLabel->setObjectName(QStringLiteral("startText"));
    m_startLabel->setMinimumWidth(150);
    m_startLabel->setContentsMargins(10, 4, 10, 4);
    m_startBox = new MyClickable(m_startLabel, styling::BACKGROUD_COLOR, style::kPressed, content);
    m_startBox->setObjectName(QStringLiteral("startBox"));
    m_startBox->setOnTap([this] { chooseStart(); });
    m_immediately = new MyCheckBox(QString(), m_form->immediately(), content);
    m_immediately->setObjectName(QStringLiteral("immediately"));
    m_immediately->setTitleSize(kTextSize);
    m_immediately->setOnChanged([this] {
        m_form->toggleImmediately();
        // The box is set from the form after the toggle, so it always shows the form's value
        // rather than its own.
        m_immediately->setChecked(m_form->immediately());
    });
    start->addWidget(m_startTitle);
    start->addWidget(m_startBox);
    start->addWidget(m_immediately);
    start->addStretch();
    column->addLayout(start);
    // Refreshes the start label and the check box whenever the form's start or immediate mode
    // changes.
    connect(m_form, &SendMsgForm::startChanged, this, [this] { refreshStart(); });

    // 6. Validity.
    auto *period = new QHBoxLayout;
    period->setSpacing(12);
    m_periodTitle = label(content);
    MyTextField::Options vo;
    vo.text = m_form->validity;
    vo.width = 80;
    vo.maxLength = SendMsgForm::kValidityMaxLength;
    vo.isNumbericFormat = true;
    vo.fillColor = styling::BACKGROUD_COLOR;
    vo.onChanged = [this](const QString &text) { m_form->validity = text; };
    // Enter in the last field sends, as the button does; a held key sends once.
    vo.onSubmitted = [this](const QString &) { submit(); };
    m_validity = new MyTextField(vo, content);
    m_validity->setObjectName(QStringLiteral("validity"));
    m_validity->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_minutes = label(content);
    period->addWidget(m_periodTitle);
    period->addWidget(m_validity);
    period->addWidget(m_minutes);
    period->addStretch();
    column->addLayout(period);

    // 7. How delivery works.
    m_p2 = greyLabel(content);
    m_p2->setWordWrap(true);
    m_p3 = greyLabel(content);
    m_p3->setWordWrap(true);
    column->addWidget(m_p2);
    column->addWidget(m_p3);

    // 8. Send.
    m_send = new MyButton({.height = 40, .minWidth = 160}, content);
    m_send->setObjectName(QStringLiteral("send"));
    connect(m_send, &QAbstractButton::clicked, this, [this] { submit(); });
    // The button is disabled for exactly the time the form is sending.
    connect(m_form, &SendMsgForm::sendingChanged, m_send, [this](bool sending) { m_send->setEnabled(!sending); });
    column->addWidget(m_send, 0, Qt::AlignLeft);

    // 9. The history.
    m_history = new HyperlinkText(QString(), content);
    m_history->setObjectName(QStringLiteral("historyLink"));
    m_history->setOnTap([] {
        if (Navigator *nav = Navigator::current())
            nav->open(QStringLiteral("/msghistory"));
    });
    column->addWidget(m_history, 0, Qt::AlignRight);
    column->addStretch();

    setShowBack(true);
    setBody(scroll);
    // Shows the form's initial start state, and an empty, hidden chip area, before the texts are
    // set in build().
    refreshStart();
    refreshChips();
}

void SendMsgPage::build()
{
    //% "Task Messages"
    setTitle(qtTrId("taskmsg"));
    //% "Select devices"
    m_selDevices->setTitle(qtTrId("sel_device"));
    //% "OR"
    m_or->setText(qtTrId("or"));
    //% "Select groups"
    m_selGroups->setTitle(qtTrId("sel_group"));
    //% "Message content, 2 ~ 100 characters."
    if (QPlainTextEdit *edit = m_message->textEdit())
        edit->setPlaceholderText(qtTrId("task_msg_p1"));
    //% "Start time"
    m_startTitle->setText(qtTrId("start_time") + QLatin1Char(':'));
    //% "Immediately"
    m_immediately->setTitle(qtTrId("immediately"));
    //% "Period"
    m_periodTitle->setText(qtTrId("val_period") + QLatin1Char(':'));
    //% "minutes"
    m_minutes->setText(qtTrId("minutes"));
    //% "1. During the effective time, if the device is not online or has not confirmed that it has been read, it will be resent every 10 minutes."
    m_p2->setText(qtTrId("task_msg_p2"));
    //% "2. Due to system scheduling reasons, the message may arrive 1 to 2 minutes late."
    m_p3->setText(qtTrId("task_msg_p3"));
    //% "Send"
    m_send->setTitle(qtTrId("send"));
    //% "History Messages"
    m_history->setText(QStringLiteral(">> ") + qtTrId("history_msg") + QStringLiteral(" >>"));
    // Remakes the chips from the form's lists once the texts are set.
    refreshChips();
}

QStringList SendMsgPage::chipTexts() const
{
    // Devices come first, then groups; tapChip relies on this order to map a chip index back to
    // its list.
    QStringList out;
    for (const SIMPLE_DEVICE &d : m_form->uids)
        out.append(d.name + QStringLiteral("  x"));
    for (const GROUP &g : m_form->gids)
        out.append(g.title + QStringLiteral("  x"));
    return out;
}

void SendMsgPage::tapChip(int index)
{
    // Worked: with 2 devices and 1 group, chip 2 is not below 2, so group 2 - 2 = 0 is removed.
    if (index < m_form->uids.size())
        m_form->removeDevice(index);
    else
        m_form->removeGroup(index - int(m_form->uids.size()));
    refreshChips();
}

void SendMsgPage::setRecipients(const QList<SIMPLE_DEVICE> &devices, const QList<GROUP> &groups)
{
    // Both lists are replaced whole; callers pass the other list unchanged to keep it.
    m_form->uids = devices;
    m_form->gids = groups;
    refreshChips();
}

void SendMsgPage::refreshChips()
{
    // A short list the user edits by hand: one small widget per chip, remade when it changes.
    qDeleteAll(m_chipWidgets);
    m_chipWidgets.clear();
    const QStringList texts = chipTexts();
    for (int i = 0; i < texts.size(); ++i) {
        auto *label = new PlainLabel(texts.at(i));
        label->setContentsMargins(10, 4, 10, 4);
        auto *chip = new MyClickable(label, QColor(0xE3, 0xF2, 0xFD), QColor(0xBB, 0xDE, 0xFB), m_chips);
        chip->setObjectName(QStringLiteral("chip"));
        // The index is fixed at creation; because every change remakes all the chips, it stays
        // correct.
        chip->setOnTap([this, i] { tapChip(i); });
        m_chipLayout->addWidget(chip);
        m_chipWidgets.append(chip);
    }
    // The chip area takes no space when nothing is chosen.
    m_chips->setVisible(!texts.isEmpty());
}

void SendMsgPage::refreshStart()
{
    // In immediate mode the start label is blank, though the form still keeps a start text.
    m_startLabel->setText(m_form->immediately() ? QString() : m_form->startText());
    m_immediately->setChecked(m_form->immediately());
}

void SendMsgPage::takeFields()
{
    // Reads the fields' current texts into the form just before a send, so the form holds what is
    // shown.
    m_form->message = m_message->text();
    m_form->validity = m_validity->text();
}

QCoro::Task<void> SendMsgPage::chooseDevices()
{
    // The page may close while the picker is open; the pointer tells after the await whether it
    // did.
    QPointer<SendMsgPage> self(this);
    const DevicePick pick = co_await pickDevices(DevicePickerOptions{.selOne = false, .selAll2Back = true});
    if (!self || pick.cancelled)
        co_return;
    QList<SIMPLE_DEVICE> chosen;
    // Select-all stands as one entry with tuid -1, in place of any listed terminals.
    if (pick.all) {
        //% "Select All"
        chosen.append(SIMPLE_DEVICE(-1, qtTrId("selall")));
    } else {
        for (const POC_DEVICE &d : pick.devices)
            chosen.append(d.toSimple());
    }
    // The current groups are kept; only the terminals are replaced.
    setRecipients(chosen, m_form->gids);
}

QCoro::Task<void> SendMsgPage::chooseGroups()
{
    QPointer<SendMsgPage> self(this);
    const GroupPick pick = co_await pickGroups(GroupPickerOptions{.selOne = false, .selAll = true});
    if (!self || pick.cancelled)
        co_return;
    // Select-all likewise becomes a single group with gid -1.
    if (pick.all) {
        //% "Select All"
        setRecipients(m_form->uids, {GROUP(-1, qtTrId("selall"))});
    } else {
        setRecipients(m_form->uids, pick.groups);
    }
}

QCoro::Task<void> SendMsgPage::chooseStart()
{
    // No picker is opened while sending immediately, since there is no start time to change.
    if (m_form->immediately())
        co_return;
    // The earliest offered moment is the current start text's minute, so each pick can only keep
    // the start or move it later, up to 30 days from now.
    DialogBarrier *barrier = openStartPicker(this, m_form->pickerMinimum(), SendMsgForm::pickerMaximum());
    if (!barrier)
        co_return;
    QPointer<SendMsgPage> self(this);
    DialogBarrier::Awaiter awaiter{barrier};
    const std::optional<QVariant> picked = co_await awaiter;
    if (!self || !picked)
        co_return;
    // setStart emits startChanged, which refreshes the label.
    m_form->setStart(picked->toDateTime());
}

QCoro::Task<void> SendMsgPage::submit()
{
    // Checked here as well as in send(), so the fields are not re-read during a send or after a
    // success.
    if (m_form->isSending() || m_form->isSent())
        co_return;
    takeFields();
    QPointer<SendMsgPage> self(this);
    const SendMsgForm::Outcome out = co_await m_form->send();
    if (!self)
        co_return;
    switch (out.kind) {
    // Busy means another send was on its way; nothing is shown.
    case SendMsgForm::Outcome::Busy:
        co_return;
    case SendMsgForm::Outcome::Refused:
        Toast::show(refusalText(out.refusalId));
        co_return;
    case SendMsgForm::Outcome::Answered:
        // Any message from the server is shown, whether or not the send succeeded.
        if (!out.msg.isEmpty())
            Toast::show(out.msg);
        if (out.sent()) {
            // On success the page closes with back result 1; the form stays sent, so a repeat
            // submit does nothing in the meantime.
            setBackResult(1);
            co_await _back();
        }
        co_return;
    }
}

} // namespace vorlink
