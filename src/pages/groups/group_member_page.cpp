/*
 * Runs the member screen of one group. A GroupMembers object, built from the route's gid and
 * gname, owns the member model and the load state and makes every server change. The page filters
 * that model by SearchRole, shows load and empty states, and turns each bottom-bar button into a
 * coroutine that asks the user, calls GroupMembers and shows the message it returns. Taps tick
 * rows for Remove, and the Permissions button switches the row delegate to check boxes whose
 * clicks become permission requests. A title change is both shown and stored as the back result
 * for the group list.
 */
#include "group_member_page.h"

#include "assets.h"
#include "conv.h"
#include "delay_run.h"
#include "desktop.h"
#include "dialogs.h"
#include "list_keys.h"
#include "manager.h"
#include "member_row_delegate.h"
#include "my_button.h"
#include "my_text_field.h"
#include "pickers.h"
#include "pressable.h"
#include "qr_code_view.h"
#include "theme.h"
#include "toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorlink {

namespace {

void showMsg(const QString &msg)
{
    // An empty message shows nothing, so a change that returns no text stays silent.
    if (!msg.isEmpty())
        Toast::show(msg);
}

} // namespace

GroupMemberPage::GroupMemberPage(const RouteSettings &route, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_account(services.account)
{
    setObjectName(QStringLiteral("GroupMemberPage"));
    setShowBack(true);
    // The route's gname is shown as the title until GroupMembers reports another one.
    m_openedName = route.param(QStringLiteral("gname"));
    m_members =
        new GroupMembers(services, Conv::intVal(route.param(QStringLiteral("gid"))), m_openedName, QString(), this);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("groupMemberBody"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(8);
    m_filterField = ListKeys::addFilterField(col, 32, 16);
    m_filterField->setObjectName(QStringLiteral("memberFilter"));

    col->addWidget(loadWidget());

    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_members->model());
    // The filter uses SearchRole, the name and IMEI joined, rather than the display name.
    m_filter->setFilterRole(GroupMemberModel::SearchRole);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_list = new QListView(content);
    m_list->setObjectName(QStringLiteral("memberList"));
    m_list->setModel(m_filter);
    m_delegate = new MemberRowDelegate(m_list);
    // Permission clicks arrive with a filtered index and are mapped back to a model row before the
    // request.
    m_delegate->setOnPermission(
        [this](const QModelIndex &shown, int bit) { togglePermission(sourceRow(shown), bit); });
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMouseTracking(true);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &shown) { tapMember(sourceRow(shown)); });
    col->addWidget(m_list, 1);
    // Both key callbacks tick the row, just as a click does.
    new ListKeys(m_filterField->lineEdit(), m_list, [this](const QModelIndex &shown) { tapMember(sourceRow(shown)); },
                 [this](const QModelIndex &shown) { tapMember(sourceRow(shown)); });
    m_filterField->setOnChanged([this](const QString &text) {
        m_filter->setFilterFixedString(text.trimmed());
        // This calls showLoad rather than only updating the label, because a filter change can
        // empty or refill the list.
        showLoad();
    });
    setBody(content);

    // The six actions of the bottom bar.
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("memberBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    struct Action {
        const char *name;
        const char *image;
        bool red;
        std::function<void()> run;
    };
    // The order here must match the titles array in build(), which labels m_buttons by index; for
    // example the fourth button, memberRemove, gets del_device.
    const Action actionList[] = {
        {"memberRename", "images/name.png", false, [this] { rename(); }},
        {"memberPermissions", "images/privil.png", false, [this] { setPermissionEditing(!m_editing); }},
        {"memberAdd", "images/add.png", false, [this] { addMembers(); }},
        {"memberRemove", "images/dec.png", true, [this] { removeMembers(); }},
        {"memberDismiss", "images/trash.png", true, [this] { dismiss(); }},
        {"memberRemind", "images/remind.png", false, [this] { remind(); }},
    };
    for (const Action &a : actionList) {
        MyButtonOptions options;
        options.image = QString::fromLatin1(a.image);
        options.color = QColor(0xF2, 0xF4, 0xF8);
        options.titleColor = a.red ? theme::red : theme::primary;
        options.titleSize = 12;
        options.height = 40;
        auto *b = new MyButton(options, bar);
        b->setObjectName(QString::fromLatin1(a.name));
        // The page is the receiver, so the connection ends when the page is destroyed.
        connect(b, &MyButton::clicked, this, a.run);
        row->addWidget(b, 1);
        m_buttons.append(b);
    }
    setBottomBar(bar);

    // The invitation code button exists only when the account's isToC is true, and it is placed
    // among the page actions.
    if (m_account->isToC()) {
        m_qr = new QToolButton;
        m_qr->setObjectName(QStringLiteral("memberQrCode"));
        m_qr->setAutoRaise(true);
        m_qr->setIcon(assetIcon(QStringLiteral("images/qrcode.png")));
        m_qr->setIconSize(QSize(24, 24));
        m_qr->setCursor(Qt::PointingHandCursor);
        connect(m_qr, &QToolButton::clicked, this, [this] { showInvitationCode(); });
        setActions({m_qr});
    }

    connect(m_members, &GroupMembers::loadStateChanged, this, [this] { showLoad(); });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_filter, signal, this, [this] { showLoad(); });
    connect(m_filter, &QAbstractItemModel::modelReset, this, [this] { showLoad(); });
    // A rename both retitles the screen and sets the back result, so the group list renames its
    // row when this screen is popped.
    connect(m_members, &GroupMembers::titleChanged, this, [this](const QString &name) {
        setTitle(name);
        setBackResult(name);
    });
    showLoad();
    // The first load is handed to delayRun instead of running inside the constructor; by then the
    // connections above are already made.
    delayRun(this, [this] { m_members->load(); });
}

int GroupMemberPage::sourceRow(const QModelIndex &shown) const
{
    return shown.isValid() ? m_filter->mapToSource(shown).row() : -1;
}

// Maps the four load states onto the page frame; Failed and Refused both show as a failed load.
void setFrameLoadState(BasePageWidgetState *page, GroupMembers::Load load)
{
    switch (load) {
    case GroupMembers::Load::Loading:
        page->setLoading();
        break;
    case GroupMembers::Load::Loaded:
        page->setLoadSucess();
        break;
    case GroupMembers::Load::Failed:
    case GroupMembers::Load::Refused:
        page->setLoadFailed();
        break;
    }
}

void GroupMemberPage::showLoad()
{
    setFrameLoadState(this, m_members->loadState());
    updateLoadWidget(m_filter->rowCount());
    // The list is visible only when loadText gives no text for the filtered row count.
    m_list->setVisible(loadText(m_filter->rowCount()).isEmpty());
}

void GroupMemberPage::setPermissionEditing(bool on)
{
    // No model data changes here, so the viewport is repainted directly to switch the rows' look.
    m_editing = on;
    m_delegate->setLook(on ? MemberRowDelegate::Look::Permissions : MemberRowDelegate::Look::Normal);
    m_list->viewport()->update();
}

void GroupMemberPage::tapMember(int row)
{
    // While permissions are being edited, a tap ticks nothing.
    if (!m_editing)
        m_members->model()->toggleSelected(row);
}

QCoro::Task<void> GroupMemberPage::togglePermission(int row, int bit)
{
    QPointer<GroupMemberPage> self(this);
    // Only a failure shows a message.
    const GroupChange change = co_await m_members->togglePermission(row, bit);
    if (!self)
        co_return;
    if (!change.ok)
        showMsg(change.msg);
}

QCoro::Task<void> GroupMemberPage::rename()
{
    QPointer<GroupMemberPage> self(this);
    InputDialogOptions options;
    // The name is limited to 8 ideographs with a counter shown, and the dialog starts from the
    // present title.
    options.limitedChineseWordsLength = 8;
    options.showCountTip = true;
    options.value = m_members->title();
    //% "Group name"
    const std::optional<QString> name = co_await Dialogs::showInputDialog(this, qtTrId("gname"), options);
    // A cancelled or empty name sends nothing.
    if (!self || !name || name->isEmpty())
        co_return;
    const GroupChange change = co_await m_members->rename(*name);
    // There is no self check here because showMsg uses nothing from the page.
    showMsg(change.msg);
}

// A free coroutine that holds only a QPointer to GroupMembers, so it needs nothing from the page;
// the null check after the picker ends it if GroupMembers is gone by then.
QCoro::Task<void> addPickedMembers(QPointer<GroupMembers> members)
{
    // The picker starts from the present members, the account's own and others'.
    DevicePickerOptions options;
    options.selAll2Back = false;
    options.uids = members->model()->uids();
    const DevicePick pick = co_await pickDevices(options);
    // A cancelled or empty pick sends nothing.
    if (!members || pick.cancelled || pick.devices.isEmpty())
        co_return;
    // Only uids go to the server, in the order the picker returned the devices.
    QList<int> uids;
    for (const POC_DEVICE &d : pick.devices)
        uids.append(d.uid);
    const GroupChange change = co_await members->addMembers(uids);
    showMsg(change.msg);
}

QCoro::Task<void> GroupMemberPage::addMembers()
{
    co_await addPickedMembers(m_members);
}

QCoro::Task<void> GroupMemberPage::removeMembers()
{
    QPointer<GroupMemberPage> self(this);
    // The ticked uids are read before the dialog opens, so ticks changed while it is open do not
    // count.
    const QList<int> uids = m_members->model()->tickedUids();
    if (uids.isEmpty()) {
        //% "Pls select a device first"
        Toast::show(qtTrId("sel_device_first"));
        co_return;
    }
    //% "Are you sure you want to remove the selected device from this group?"
    const std::optional<int> answer = co_await Dialogs::showConfirmDialog(this, qtTrId("gen_icode_p5"), 2);
    // Only the answer 1 goes on; any other answer, or a dialog closed without one, stops here.
    if (!self || answer != 1)
        co_return;
    const GroupChange change = co_await m_members->removeMembers(uids);
    showMsg(change.msg);
}

QCoro::Task<void> GroupMemberPage::dismiss()
{
    QPointer<GroupMemberPage> self(this);
    ConfirmDialogOptions first;
    // Name what goes: the group and how many members it holds now.
    //% "\"%1\" has %2 member(s)."
    first.ext = qtTrId("member_dismiss_detail").arg(m_members->title()).arg(m_members->model()->rowCount());
    //% "Are you sure you want to dismiss this group?"
    const std::optional<int> sure = co_await Dialogs::showConfirmDialog(this, qtTrId("gen_icode_p3"), 2, first);
    if (!self || sure != 1)
        co_return;
    //% "Re-confirm to dismiss this group?"
    const std::optional<int> again = co_await Dialogs::showConfirmDialog(this, qtTrId("gen_icode_p4"), 0);
    if (!self || again != 1)
        co_return;
    // Only after both confirmations answer 1 is the dismiss sent.
    const GroupChange change = co_await m_members->dismiss();
    showMsg(change.msg);
    if (!self || !change.ok)
        co_return;
    // The page pops itself with 1 only if it is still on top, so a dismiss that finishes after the
    // user has moved elsewhere pops nothing; the group list reloads on that 1.
    if (Navigator *nav = Navigator::current(); nav && nav->currentPage() == this)
        nav->pop(1);
}

QCoro::Task<void> GroupMemberPage::remind()
{
    QPointer<GroupMemberPage> self(this);
    //% "Cancel"
    DialogButton cancel;
    cancel.title = qtTrId("cancel");
    cancel.color = theme::primary;
    cancel.width = 78.0;
    // The button values are what the dialog hands back: 0 for Cancel and 1 for OK, and only 1
    // sends the reminder.
    cancel.value = 0;
    //% "OK"
    DialogButton ok;
    ok.title = qtTrId("ok");
    ok.color = theme::red;
    ok.width = 78.0;
    ok.value = 1;
    //% "Device Reminder"
    //% "Send reminder instructions to all devices in this group (except sharing members). When the device is unmuted, a sound prompt will appear."
    QList<DialogButton> buttons; // no braced list in a coroutine: g++ 12 miscompiles it
    buttons.append(cancel);
    buttons.append(ok);
    const std::optional<QVariant> answer =
        co_await Dialogs::showConfirmDialogMultiButtons(this, qtTrId("dev_remind"), buttons, qtTrId("gen_icode_p2"));
    if (!self || !answer || answer->toInt() != 1)
        co_return;
    const GroupChange change = co_await m_members->remind();
    showMsg(change.msg);
}

QCoro::Task<void> GroupMemberPage::showInvitationCode()
{
    QPointer<GroupMemberPage> self(this);
    // A code is requested from GroupMembers each time the button is pressed.
    const GroupChange change = co_await m_members->invitationCode();
    if (!self)
        co_return;
    if (!change.ok) {
        showMsg(change.msg);
        co_return;
    }
    auto *child = new QWidget;
    child->setObjectName(QStringLiteral("invitationCode"));
    auto *col = new QVBoxLayout(child);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *qr = new QrCodeView(change.code, child);
    qr->setObjectName(QStringLiteral("invitationQr"));
    qr->setFixedSize(200, 200);
    col->addWidget(qr, 0, Qt::AlignHCenter);
    auto *link = new HyperlinkText(change.code, child);
    link->setObjectName(QStringLiteral("invitationCodeText"));
    link->setColor(theme::primary);
    link->setPointSize(16);
    const QString code = change.code;
    // Tapping the code text copies it; the lambda holds its own copy of the code.
    link->setOnTap([code] { desktop::setClipboardData(code); });
    col->addWidget(link, 0, Qt::AlignHCenter);
    ConfirmDialogOptions options;
    options.child = child;
    //% "Use the invitation code to invite devices of other accounts to join this group. The invitation code is valid for 10 minutes."
    options.ext = qtTrId("gen_icode_p1");
    //% "OK"
    options.okText = qtTrId("ok");
    // Only OK is offered, and the dialog's answer is not read.
    options.showCancelButton = false;
    //% "Invitation Code"
    co_await Dialogs::showConfirmDialog(this, qtTrId("icode"), -1, options);
}

void GroupMemberPage::build()
{
    //% "Group Members"
    setTitle(m_members->title().isEmpty() ? qtTrId("group_member") : m_members->title());
    //% "Filter by name or IMEI"
    m_filterField->lineEdit()->setPlaceholderText(qtTrId("member_filter"));
    // Indexed like the actions built in the constructor; m_buttons gets exactly six entries there,
    // so titles[i] stays in range.
    static const char *const titles[] = {"change_gname", "privil_setting", "add_device", "del_device", "del_group", "dev_remind"};
    // The ids are in the main table: "Edit Name", "Permissions Setting", "Add Devices",
    // "Remove Devices", "Dismiss Group", "Device Reminder".
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setTitle(qtTrId(titles[i]));
    // Sets the load widget's text again along with the other texts.
    showLoad();
}

} // namespace vorlink
