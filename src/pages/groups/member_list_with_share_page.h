#pragma once
// MemberListWithSharePage ("/membershare?gid=..&gname=..&token=.."): a talk group of another
// account, opened with its invitation code (the token, sent with every request as the proof of
// access). It shows a privacy notice, the members with the account's own terminals marked, and
// adds the account's terminals through the terminal picker. "Add Devices" waits for the first
// successful load; a load the server refuses ("ret" -2, the code has expired) shows the server's
// text for 2 seconds and closes the screen.
// Thread: UI thread.

#include "base_page.h"
#include "group_members.h"
#include "navigator.h"

#include <QCoro/QCoroTask>

class QLabel;
class QListView;

namespace vorlink {

class MyButton;

class MemberListWithSharePage : public BasePageWidgetState {
    Q_OBJECT
public:
    MemberListWithSharePage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);

    GroupMembers *members() const { return m_members; }
    QCoro::Task<void> addMembers();

    QListView *list() const { return m_list; }
    QLabel *notice() const { return m_notice; }
    QLabel *placeholder() { return loadWidget(); }
    MyButton *addButton() const { return m_add; }

protected:
    void build() override;

private:
    void showLoad();

    GroupMembers *m_members = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_notice = nullptr;
    MyButton *m_add = nullptr;
    bool m_closing = false;
};

} // namespace vorlink
