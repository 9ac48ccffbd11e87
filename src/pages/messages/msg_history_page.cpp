/*
 * Builds the history screen: a filter field above a list view that shows MsgHistoryFilter over
 * MsgHistoryModel, both owned by the page. Typing narrows the rows through the filter. A click
 * goes to activate, which either asks the model for the next page or opens the detail route. Every
 * page answer and every row change in the filter calls updatePlaceholder, which swaps between the
 * frame's loading widget and the list by the number of loaded messages.
 */
#include "msg_history_page.h"

#include "msg_delegates.h"
#include "msg_history_model.h"
#include "my_text_field.h"
#include "navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QVBoxLayout>

namespace vorlink {

MsgHistoryPage::MsgHistoryPage(const RouteSettings &, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_model(new MsgHistoryModel(services.api, this))
    , m_filter(new MsgHistoryFilter(this))
{
    setObjectName(QStringLiteral("msgHistoryPage"));
    m_filter->setSourceModel(m_model);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("msgHistoryBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);

    MyTextField::Options fo;
    fo.width = MyTextField::kInfiniteWidth;
    fo.hasClear = true;
    fo.fillColor = QColor(0xF2, 0xF2, 0xF2);
    // Each edit goes straight to the filter, which trims the text and ignores unchanged texts.
    fo.onChanged = [this](const QString &text) { m_filter->setText(text); };
    m_filterField = new MyTextField(fo, body);
    m_filterField->setObjectName(QStringLiteral("historyFilter"));
    auto *filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(16, 0, 16, 0);
    filterRow->addWidget(m_filterField);
    column->addLayout(filterRow);

    // The frame's placeholder stands where the list goes until there is a list to show.
    column->addWidget(loadWidget());

    m_list = new QListView(body);
    m_list->setObjectName(QStringLiteral("historyList"));
    // The view shows proxy indices; activate reads roles through them, and the proxy forwards
    // those roles to the model.
    m_list->setModel(m_filter);
    m_list->setItemDelegate(new MsgHistoryDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(false);
    column->addWidget(m_list, 1);
    connect(m_list, &QListView::clicked, this, &MsgHistoryPage::activate);

    connect(m_model, &MsgHistoryModel::pageLoaded, this, [this](bool ok) {
        // Only a page that arrived marks the frame as loaded; a refused page still re-checks the
        // placeholder.
        if (ok)
            setLoadSucess();
        updatePlaceholder();
    });
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, [this] { updatePlaceholder(); });
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, [this] { updatePlaceholder(); });
    connect(m_filter, &QAbstractItemModel::modelReset, this, [this] { updatePlaceholder(); });

    setShowBack(true);
    setBody(body);

    // The first page once the screen's first frame is up.
    QTimer::singleShot(0, this, [this] { m_model->loadFirst(); });
    updatePlaceholder();
}

void MsgHistoryPage::build()
{
    //% "History Messages"
    setTitle(qtTrId("history_msg"));
    if (QLineEdit *line = m_filterField->lineEdit()) {
        //% "Filter by text"
        line->setPlaceholderText(qtTrId("msg_filter_hint"));
    }
    // The rows' texts are looked up as they are painted.
    m_list->viewport()->update();
    updatePlaceholder();
}

void MsgHistoryPage::updatePlaceholder()
{
    // Until a page has arrived (and when nothing was ever sent) the frame's loading text stands
    // in for the list.
    updateLoadWidget(m_model->messages().size());
    // Counts loaded messages, not filtered rows, so a filter that matches nothing keeps the list
    // shown. The list is visible exactly when the frame has no loading text for that count.
    m_list->setVisible(loadText(m_model->messages().size()).isEmpty());
}

void MsgHistoryPage::activate(const QModelIndex &viewIndex)
{
    if (!viewIndex.isValid())
        return;
    // loadNext's result is not awaited; a click while a page is loading is refused by the model.
    if (viewIndex.data(MsgHistoryModel::KindRole).toInt() == MsgHistoryModel::NextPageRow) {
        m_model->loadNext();
        return;
    }
    Navigator *nav = Navigator::current();
    // Without a current navigator, the click does nothing.
    if (!nav)
        return;
    // The id and the text travel as the route's msgid and msg parameters.
    nav->open(routeName(QStringLiteral("/msghistorydetail"),
                        {{QStringLiteral("msgid"), QString::number(viewIndex.data(MsgHistoryModel::IdRole).toInt())},
                         {QStringLiteral("msg"), viewIndex.data(MsgHistoryModel::MessageRole).toString()}}));
}

} // namespace vorlink
