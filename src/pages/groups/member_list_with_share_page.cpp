/*
 * Builds a body with a notice, the load widget and the member list, plus a bottom bar holding one
 * disabled add button. After each load-state change of GroupMembers, showLoad() brings the frame
 * state, the visibility of the list and the notice, and the add button in line with it. The first
 * load is started through delayRun, and build() fills in the translated texts.
 */
#include "member_list_with_share_page.h"

#include "conv.h"
#include "delay_run.h"
#include "group_member_page.h"
#include "member_row_delegate.h"
#include "my_button.h"
#include "plain_label.h"
#include "toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QTimer>
#include <QVBoxLayout>

namespace vorlink {

MemberListWithSharePage::MemberListWithSharePage(const RouteSettings &route, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
{
    setObjectName(QStringLiteral("MemberListWithSharePage"));
    setShowBack(true);
    // The route's token makes GroupMembers a shared group when it is not empty.
    m_members = new GroupMembers(services, Conv::intVal(route.param(QStringLiteral("gid"))),
                                 route.param(QStringLiteral("gname")), route.param(QStringLiteral("token")), this);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("shareMemberBody"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(8);
    m_notice = new PlainLabel(content);
    m_notice->setObjectName(QStringLiteral("shareNotice"));
    m_notice->setAlignment(Qt::AlignHCenter);
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 138); font-size: 11pt; padding: 0 24px 12px 24px;"));
    m_notice->hide();
    col->addWidget(m_notice);
    col->addWidget(loadWidget());
    m_list = new QListView(content);
    m_list->setObjectName(QStringLiteral("shareMemberList"));
    m_list->setModel(m_members->model());
    auto *delegate = new MemberRowDelegate(m_list);
    delegate->setLook(MemberRowDelegate::Look::Shared);
    m_list->setItemDelegate(delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    // Rows cannot be selected or edited.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    col->addWidget(m_list, 1);
    setBody(content);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("shareMemberBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 6, 16, 6);
    MyButtonOptions options;
    options.height = 40;
    // Enabled by showLoad() once a load has succeeded.
    options.enabled = false;
    m_add = new MyButton(options, bar);
    m_add->setObjectName(QStringLiteral("shareAdd"));
    // The click starts the task without waiting for it to finish.
    connect(m_add, &MyButton::clicked, this, [this] { addMembers(); });
    row->addWidget(m_add);
    setBottomBar(bar);

    connect(m_members, &GroupMembers::loadStateChanged, this, [this] { showLoad(); });
    // Shows the Loading state before any reply arrives.
    showLoad();
    delayRun(this, [this] { m_members->load(); });
}

void MemberListWithSharePage::showLoad()
{
    setFrameLoadState(this, m_members->loadState());
    // The code is no longer accepted: say why, then close.
    if (m_members->loadState() == GroupMembers::Load::Refused && !m_closing) {
        m_closing = true;
        Toast::show(m_members->refusal(), 2);
        QTimer::singleShot(2000, this, [this] {
            // Pops only while this page is still on top, so a user who has already left or opened
            // another page stays where they are.
            if (Navigator *nav = Navigator::current(); nav && nav->currentPage() == this)
                nav->pop();
        });
    }
    const int rows = m_members->model()->rowCount();
    updateLoadWidget(rows);
    // The list is hidden whenever the load widget has a text for this row count.
    m_list->setVisible(loadText(rows).isEmpty());
    m_notice->setVisible(m_members->loadState() == GroupMembers::Load::Loaded);
    // Once a load has succeeded, a later failed reload leaves the button on; closing turns it off
    // for good.
    m_add->setEnabled(m_members->loadedOnce() && !m_closing);
}

QCoro::Task<void> MemberListWithSharePage::addMembers()
{
    // Checked again because this method can also be called directly, not only through the button.
    if (!m_members->loadedOnce())
        co_return;
    co_await addPickedMembers(m_members);
}

void MemberListWithSharePage::build()
{
    setTitle(m_members->title());
    //% "This is a shared group from others, you may not know the other people in the group. \nPlease pay attention to your privacy. \nThis sharing group may be shared by accounts from other countries or regions, and may consume the device's international traffic"
    m_notice->setText(qtTrId("member_share_notice") + QStringLiteral("\n"));
    //% "Add Devices"
    m_add->setTitle(qtTrId("add_device"));
    // Brings the widgets in line with whatever state the load reached before the page was built.
    showLoad();
}

} // namespace vorlink
