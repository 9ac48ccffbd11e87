/*
 * Builds the group-assignment screen: Select All / Select None buttons, the load placeholder and a
 * list of numbered, tickable groups over SetDeviceGroupState's model, with an OK bar below.
 * Buttons and row clicks only change ticks in the model, and the list repaints from the model's
 * own change signals. The groups load once, kLoadDelayMs after construction, and loadChanged sets
 * the base page's load state to success or failure. OK awaits the state's save, shows the server's
 * message, and pops the screen only when the answer is ok.
 */
#include "set_device_group_page.h"

#include "numbered_row_delegate.h"
#include "styling.h"
#include "toast.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QTimer>
#include <QVBoxLayout>

namespace vorlink {

SetDeviceGroupPage::SetDeviceGroupPage(const RouteSettings &route, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_state(new SetDeviceGroupState(services.api, route.intParam(QStringLiteral("uid")), this))
    , m_title(route.param(QStringLiteral("title")))
{
    setObjectName(QStringLiteral("SetDeviceGroupPage"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);
    auto *buttons = new QHBoxLayout;
    //% "Select All"
    m_all = styling::getStyleButton1(qtTrId("selall"), [this] { m_state->model()->setAll(true); });
    m_all->setObjectName(QStringLiteral("selectAll"));
    //% "Select None"
    m_none = styling::getStyleButton1(qtTrId("selnone"), [this] { m_state->model()->setAll(false); });
    m_none->setObjectName(QStringLiteral("selectNone"));
    buttons->addWidget(m_all);
    buttons->addWidget(m_none);
    buttons->addStretch(1);
    col->addLayout(buttons);
    col->addWidget(loadWidget());
    m_list = new QListView(body);
    m_list->setObjectName(QStringLiteral("groupList"));
    m_list->setModel(m_state->model());
    m_list->setItemDelegate(new NumberedRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No selection is kept. A click on row N flips that group's tick, so a second click restores
    // it.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { m_state->model()->toggle(index.row()); });
    col->addWidget(m_list, 1);
    setShowBack(true);
    setBody(body);

    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    //% "OK"
    m_ok = new MyButton(MyButtonOptions{.title = qtTrId("ok"), .height = 40}, bar);
    m_ok->setObjectName(QStringLiteral("ok"));
    connect(m_ok, &QAbstractButton::clicked, this, [this] { save(); });
    row->addWidget(m_ok);
    setBottomBar(bar);

    connect(m_state, &SetDeviceGroupState::loadChanged, this, [this] {
        if (m_state->load() == SetDeviceGroupState::Load::Success)
            setLoadSucess(true);
        else
            setLoadFailed(true);
    });
    // The timer is bound to the page, so loading never starts if the page is destroyed within
    // kLoadDelayMs.
    QTimer::singleShot(kLoadDelayMs, this, [this] { m_state->loadGroups(); });
}

QCoro::Task<void> SetDeviceGroupPage::save()
{
    // The page can be destroyed while the request is awaited. The guard keeps the code after
    // co_await from touching it in that case.
    QPointer<SetDeviceGroupPage> self(this);
    const ApiAnswer answer = co_await m_state->save();
    if (!self)
        co_return;
    Toast::show(answer.msg);
    // On a refused answer the screen stays open with the ticks unchanged, so OK can be pressed
    // again.
    if (answer.ok()) {
        if (Navigator *nav = Navigator::current())
            nav->pop();
    }
}

// Re-sets every visible text from its translation id so the page follows a language change. The
// button titles use the same ids as the constructor.
void SetDeviceGroupPage::build()
{
    //% "Select groups"
    setTitle(m_title.isEmpty() ? qtTrId("sel_group") : m_title);
    m_all->setTitle(qtTrId("selall"));
    m_none->setTitle(qtTrId("selnone"));
    m_ok->setTitle(qtTrId("ok"));
    updateLoadWidget(m_state->model()->rowCount());
    // The list shows only after a successful load that gave at least one group. Otherwise it is
    // hidden.
    m_list->setVisible(loadState() == DL::SUCCESS && m_state->model()->rowCount() > 0);
}

} // namespace vorlink
