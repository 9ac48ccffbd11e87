#pragma once
// GroupMemberPage ("/member?gid=..&gname=.."): one talk group of the account. It lists the
// members (ticks serve "Remove Devices"), switches to permission editing, adds members through
// the terminal picker, removes the ticked ones, renames and dismisses the group, sends the
// reminder and, for a consumer account, shows the group's invitation code as a QR code.
// It is a view over GroupMembers, which talks to the server; every change shows what the server
// confirmed. Back hands the new name after a rename; a dismissal goes back with the integer 1.
// Thread: UI thread.

#include "base_page.h"
#include "group_members.h"
#include "navigator.h"

#include <QCoro/QCoroTask>

class QLabel;
class QListView;
class QSortFilterProxyModel;
class QToolButton;

namespace vorlink {

class MemberRowDelegate;
class MyButton;
class MyTextField;

// Sets the frame's load state from the members' one.
void setFrameLoadState(BasePageWidgetState *page, GroupMembers::Load load);

// Opens the terminal picker with the present members and adds the terminals picked; shows the
// server's answer. Used by both member screens.
QCoro::Task<void> addPickedMembers(QPointer<GroupMembers> members);

class GroupMemberPage : public BasePageWidgetState {
    Q_OBJECT
public:
    GroupMemberPage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);

    GroupMembers *members() const { return m_members; }
    bool permissionEditing() const { return m_editing; }
    void setPermissionEditing(bool on);

    // The actions of the bottom bar and the title bar; each completes when it is done.
    void tapMember(int row);
    QCoro::Task<void> togglePermission(int row, int bit);
    QCoro::Task<void> rename();
    QCoro::Task<void> addMembers();
    QCoro::Task<void> removeMembers();
    QCoro::Task<void> dismiss();
    QCoro::Task<void> remind();
    QCoro::Task<void> showInvitationCode();

    QListView *list() const { return m_list; }
    QSortFilterProxyModel *filtered() const { return m_filter; }
    MyTextField *filterField() const { return m_filterField; }
    QLabel *emptyLabel() { return loadWidget(); }
    QLabel *placeholder() { return loadWidget(); }
    // The bottom bar's buttons in order: rename, permissions, add, remove, dismiss, remind.
    const QList<MyButton *> &barButtons() const { return m_buttons; }
    // The invitation code's title-bar button; nullptr for an account that is not a consumer one.
    QToolButton *qrButton() const { return m_qr; }

protected:
    void build() override;

private:
    const AccountState *const m_account;
    int sourceRow(const QModelIndex &shown) const;
    void showLoad();

    GroupMembers *m_members = nullptr;
    QListView *m_list = nullptr;
    QSortFilterProxyModel *m_filter = nullptr;
    MemberRowDelegate *m_delegate = nullptr;
    MyTextField *m_filterField = nullptr;
    QList<MyButton *> m_buttons;
    QToolButton *m_qr = nullptr;
    QString m_openedName;
    bool m_editing = false;
};

} // namespace vorlink
