/*
 * Implements the terminal detail screen on top of SomethingDetailPage. After a short delay, load
 * fetches the terminal named by the route's iccid, stores it and turns it into rows through
 * rowsFor. The base page then shows the command bar once the load has succeeded. The bar's buttons
 * start joinGroups, deleteDevice and sendCommand, and rename is hooked onto the name row. Each
 * coroutine keeps a QPointer to the page and re-checks it after every await, since the page may
 * close while a dialog or request is pending.
 */
#include "device_detail_page.h"
#include "control_style.h"

#include "clock.h"
#include "desktop.h"
#include "dialogs.h"
#include "manager.h"
#include "my_button.h"
#include "terminals.h"
#include "text_case.h"
#include "toast.h"

#include <QHBoxLayout>
#include <QTimer>

namespace vorlink {

namespace {

const QColor kExpired(0xF4, 0x43, 0x36);

QString expiryText(const std::optional<QString> &date)
{
    //% "Expiration Date"
    return qtTrId("expdate") + QStringLiteral(": ") + date.value_or(QString());
}

// Only a present, non-empty date strictly before today is marked; a missing date or one equal to
// today gets no colour, so the row keeps its default.
std::optional<QColor> expiryColor(const std::optional<QString> &date, const QString &today)
{
    // Year-month-day texts sort as their dates do.
    if (date && !date->isEmpty() && *date < today)
        return kExpired;
    return std::nullopt;
}

} // namespace

DeviceDetailPage::DeviceDetailPage(const RouteSettings &route, const Services &services, QWidget *parent)
    : SomethingDetailPage(QStringLiteral("dev_detail"), parent)
    , m_services(services)
    , m_iccid(route.param(QStringLiteral("iccid")))
{
    setObjectName(QStringLiteral("DeviceDetailPage"));
    // The timer is owned by the page, so it does not fire after the page is gone.
    QTimer::singleShot(kLoadDelayMs, this, [this] { load(); });
}

QList<TEMP_LIST_ELEMENT> DeviceDetailPage::rowsFor(const POC_DEVICE &d, const QString &today)
{
    QList<TEMP_LIST_ELEMENT> rows;
    const QString copy = QStringLiteral("images/copy.png");
    // Each copy row captures its own text by value, so the clipboard action stays valid after
    // rowsFor returns.
    auto copyRow = [&](const QString &label, const QString &text) {
        rows.append({label + text, copy, std::nullopt, [text] { desktop::setClipboardData(text); }, std::nullopt});
    };
    // The row labelled IMEI shows the terminal's iccid field.
    copyRow(QStringLiteral("IMEI: "), d.iccid);
    //% "Name"
    rows.append({qtTrId("name") + QStringLiteral(": ") + d.name, QStringLiteral("images/edit.png"), std::nullopt, {}, std::nullopt});
    // SIM rows appear only for present, non-empty ICCIDs, so a terminal gets zero, one or two of
    // them.
    if (!d.iccid1.value_or(QString()).isEmpty())
        copyRow(QStringLiteral("ICCID-1: "), *d.iccid1);
    if (!d.iccid2.value_or(QString()).isEmpty())
        copyRow(QStringLiteral("ICCID-2: "), *d.iccid2);
    //% "Status"
    rows.append({qtTrId("status"), {}, d.disabled < 1 ? QStringLiteral("Normal") : QStringLiteral("Disabled"), {}, std::nullopt});
    //% "Registration Date"
    rows.append({qtTrId("regdate"), {}, d.regTime.value_or(QString()), {}, std::nullopt});
    //% "Poc"
    rows.append({qtTrId("poc"), {}, expiryText(d.expiredTime), {}, expiryColor(d.expiredTime, today)});
    rows.append({QStringLiteral("GPS"), {}, expiryText(d.gpsExpiredTime), {}, expiryColor(d.gpsExpiredTime, today)});
    //% "Record"
    rows.append({qtTrId("record"), {}, expiryText(d.recExpiredTime), {}, expiryColor(d.recExpiredTime, today)});
    return rows;
}

QCoro::Task<void> DeviceDetailPage::load()
{
    QPointer<DeviceDetailPage> self(this);
    // Today is read before the request, so the expiry colours use the day the load began.
    const QString today = clock::getNow();
    const ApiReply<POC_DEVICE> answer = co_await m_services.api->getDevice(m_iccid);
    if (!self)
        co_return;
    if (answer.ok()) {
        m_device = answer.value;
        QList<TEMP_LIST_ELEMENT> rows = rowsFor(*m_device, today);
        // Index 1 is the name row because rowsFor puts the IMEI row first and the name row second.
        // The rename action is attached here because rowsFor is static and has no page to call.
        rows[1].action = [this] { rename(); };
        setLoadSucess();
        setRows(std::move(rows));
    } else {
        setLoadFailed();
    }
    // Runs on both outcomes, since showBottomBar depends on m_device and the load state just set.
    updateBottomBar();
    redraw();
}

QCoro::Task<void> DeviceDetailPage::rename()
{
    if (!m_device)
        co_return;
    QPointer<DeviceDetailPage> self(this);
    InputDialogOptions options;
    options.limitedChineseWordsLength = 8;
    options.showCountTip = true;
    options.value = m_device->name;
    const std::optional<QString> text = co_await Dialogs::showInputDialog(this, QStringLiteral("Device name"), options);
    // A cancelled dialog (no text) or an answer of only blanks changes nothing, and the page and
    // m_device are re-checked after the await.
    if (!self || !m_device || !text || text->trimmed().isEmpty())
        co_return;
    const QString name = text->trimmed();
    // The uid is copied before awaiting, so the request and the back result name the same
    // terminal.
    const int uid = m_device->uid;
    const ApiAnswer answer = co_await m_services.terminals->rename(uid, name);
    if (!self)
        co_return;
    Toast::show(answer.msg);
    if (!answer.ok())
        co_return;
    // The back result is only stored here; it reaches the caller when the screen is left.
    setBackResult(QVariantMap{{QStringLiteral("uid"), uid},
                              {QStringLiteral("action"), QStringLiteral("name")},
                              {QStringLiteral("param"), name}});
    // Reloads so the name row shows the new name.
    co_await load();
}

QCoro::Task<void> DeviceDetailPage::deleteDevice()
{
    if (!m_device)
        co_return;
    QPointer<DeviceDetailPage> self(this);
    ConfirmDialogOptions options;
    //% "all information of the device will be clear."
    options.ext = qtTrId("del_dev_exinfo");
    //% "Are you sure to delete this device?"
    const std::optional<int> choice = co_await Dialogs::showConfirmDialog(this, qtTrId("del_dev_confirm"), 2, options);
    // Only choice 1 of the two-button dialog proceeds; a dismissed dialog yields no value, which
    // compares unequal to 1.
    if (!self || !m_device || choice != 1)
        co_return;
    const int uid = m_device->uid;
    const ApiAnswer answer = co_await m_services.api->delDevice(uid);
    if (!self)
        co_return;
    Toast::show(answer.msg);
    if (!answer.ok())
        co_return;
    // On success the screen closes at once with the deletion result; with no current navigator
    // nothing closes.
    if (Navigator *nav = Navigator::current())
        nav->pop(QVariantMap{{QStringLiteral("uid"), uid}, {QStringLiteral("action"), QStringLiteral("del")}, {QStringLiteral("param"), QVariant()}});
}

QCoro::Task<void> DeviceDetailPage::sendCommand(QString cmd)
{
    if (!m_device)
        co_return;
    QPointer<DeviceDetailPage> self(this);
    //% "Are you sure to send"
    const QString question = qtTrId("send_dev_cmd1") + QLatin1Char(' ') + cmd + QLatin1Char(' ')
        //% "command to this device?"
        + qtTrId("send_dev_cmd2");
    const std::optional<int> choice = co_await Dialogs::showConfirmDialog(this, question, 2);
    // Same rule as deletion: only choice 1 sends the command, and the outcome is reported only
    // through the toast.
    if (!self || !m_device || choice != 1)
        co_return;
    const ApiAnswer answer = co_await m_services.api->sendDeviceCmd(m_device->uid, cmd);
    if (!self)
        co_return;
    Toast::show(answer.msg);
}

void DeviceDetailPage::joinGroups()
{
    if (!m_device)
        return;
    if (Navigator *nav = Navigator::current()) {
        //% "Select groups"
        nav->open(routeName(QStringLiteral("/updateDevGroup"),
                            {{QStringLiteral("uid"), QString::number(m_device->uid)}, {QStringLiteral("title"), qtTrId("sel_group")}}));
    }
}

QWidget *DeviceDetailPage::commandButton(const QString &name) const
{
    // Finds a button by object name among the bar's children; null before the bar is built or
    // after it is destroyed, since m_bar is a QPointer.
    return m_bar ? m_bar->findChild<QWidget *>(name) : nullptr;
}

QWidget *DeviceDetailPage::buildBottomBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("deviceCommands"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    struct Command {
        const char *name;
        const char *image;
        std::function<void()> action;
    };
    // These object names must match those in retranslateCommands, which finds buttons by name to
    // set their titles.
    const QList<Command> commands{
        {"joinGroups", "images/b_group.png", [this] { joinGroups(); }},
        {"deleteDevice", "images/trash.png", [this] { deleteDevice(); }},
        {"restart", "images/b_reset.png", [this] { sendCommand(QStringLiteral("RESET")); }},
        {"powerOff", "images/b_shut.png", [this] { sendCommand(QStringLiteral("SHUTDOWN")); }},
    };
    const QColor tile(0xF5, 0xF5, 0xF5);
    for (const Command &c : commands) {
        auto *b = new MyButton(MyButtonOptions{.color = tile, .titleColor = theme::rowTitle,
                                               .image = QString::fromLatin1(c.image), .height = 40},
                               bar);
        b->setObjectName(QString::fromLatin1(c.name));
        // The action is copied into the connection so it outlives the local command list.
        auto action = c.action;
        connect(b, &QAbstractButton::clicked, this, [action] { action(); });
        row->addWidget(b, 1);
    }
    m_bar = bar;
    // Titles are applied right away so a freshly built bar is not left untitled.
    retranslateCommands();
    return bar;
}

void DeviceDetailPage::retranslateCommands()
{
    if (!m_bar)
        return;
    //% "Delete"
    const QString del = qtTrId("delete") +
        //% " "
        qtTrId("space") +
        //% "Device"
        firstLower(qtTrId("device"));
    //% "Join to groups"
    const QList<std::pair<const char *, QString>> titles{{"joinGroups", qtTrId("join_group")},
                                                         {"deleteDevice", del},
                                                         //% "Restart"
                                                         {"restart", qtTrId("restart")},
                                                         //% "Power Off"
                                                         {"powerOff", qtTrId("poweroff")}};
    // A name with no matching button is skipped.
    for (const auto &[name, text] : titles) {
        if (auto *b = m_bar->findChild<MyButton *>(QString::fromLatin1(name)))
            b->setTitle(text);
    }
}

void DeviceDetailPage::build()
{
    SomethingDetailPage::build();
    // Titles are re-applied after the base build so they follow the current language.
    retranslateCommands();
}

} // namespace vorlink
