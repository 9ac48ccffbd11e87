/*
 * Shows one sent message, how many of its terminals have received and confirmed it, and one row
 * per terminal. The message id and text come from the route. The id feeds a MsgDetailModel, which
 * the list view paints with MsgDetailDelegate. The first load is queued for after construction;
 * the refresh button runs later loads through refresh(), which shows the answer's message as a
 * toast on failure. The summary stays blank until the model accepts an answer, then follows
 * recordsChanged. The translated texts are set in build().
 */
#include "msg_history_detail_page.h"

#include "conv.h"
#include "desktop.h"
#include "msg_delegates.h"
#include "msg_detail_model.h"
#include "my_button.h"
#include "navigator.h"
#include "plain_label.h"
#include "pressable.h"
#include "rounded_panel.h"
#include "theme.h"
#include "toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vorlink {

namespace {

const QColor kBoxColor(0xEE, 0xEE, 0xEE);
const QColor kBoxPressedColor(0xE0, 0xE0, 0xE0);

} // namespace

MsgHistoryDetailPage::MsgHistoryDetailPage(const RouteSettings &route, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_msgid(Conv::intVal(route.param(QStringLiteral("msgid"))))
    , m_msg(route.param(QStringLiteral("msg")))
    , m_model(new MsgDetailModel(services.api, m_msgid, this))
{
    setObjectName(QStringLiteral("msgHistoryDetailPage"));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("msgDetailBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);

    // The message in a rounded grey box, copied by a tap.
    auto *boxContent = new RoundedPanel(8, kBoxColor);
    auto *boxColumn = new QVBoxLayout(boxContent);
    boxColumn->setContentsMargins(16, 12, 16, 12);
    boxColumn->setSpacing(6);
    m_text = new PlainLabel(m_msg, boxContent);
    m_text->setObjectName(QStringLiteral("messageText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    QFont tf = m_text->font();
    tf.setPointSizeF(14);
    m_text->setFont(tf);
    m_hint = new PlainLabel(boxContent);
    QPalette hp = m_hint->palette();
    hp.setColor(QPalette::WindowText, theme::grey);
    m_hint->setPalette(hp);
    boxColumn->addWidget(m_text);
    boxColumn->addWidget(m_hint);
    // The panel sits inside a clickable with transparent colours, so press feedback comes only
    // from the panel's own colour switch below.
    m_box = new MyClickable(boxContent, Qt::transparent, Qt::transparent, body);
    m_box->setObjectName(QStringLiteral("messageBox"));
    connect(m_box, &Pressable::pressedChanged, boxContent,
            [boxContent](bool pressed) { boxContent->setColor(pressed ? kBoxPressedColor : kBoxColor); });
    // Copies the message text taken from the route, not the label's text.
    m_box->setOnTap([this] { desktop::setClipboardData(m_msg); });
    column->addWidget(m_box);

    // How many have it, and a way to look again.
    auto *summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(12);
    m_summary = new PlainLabel(body);
    m_summary->setObjectName(QStringLiteral("summary"));
    QFont sf = m_summary->font();
    sf.setPointSizeF(13);
    sf.setBold(true);
    m_summary->setFont(sf);
    m_refresh = new MyButton({.height = 28, .minWidth = 80}, body);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { refresh(); });
    // The button is disabled while a load is running, because load() ignores calls made in the
    // meantime.
    connect(m_model, &MsgDetailModel::loadingChanged, m_refresh, [this](bool loading) { m_refresh->setEnabled(!loading); });
    summaryRow->addWidget(m_summary, 1);
    summaryRow->addWidget(m_refresh);
    column->addLayout(summaryRow);

    m_list = new QListView(body);
    m_list->setObjectName(QStringLiteral("detailList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new MsgDetailDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    column->addWidget(m_list, 1);
    // Any accepted answer marks the page as answered, so the summary appears even when the list is
    // empty.
    connect(m_model, &MsgDetailModel::recordsChanged, this, [this] {
        m_answered = true;
        updateSummary();
    });

    setShowBack(true);
    setBody(body);

    // The records once the screen's first frame is up.
    QTimer::singleShot(0, this, [this] { m_model->load(); });
    updateSummary();
}

void MsgHistoryDetailPage::build()
{
    //% "Message Detail"
    setTitle(qtTrId("task_msg_p5"));
    //% "Click to copy"
    m_hint->setText(qtTrId("click2copy"));
    //% "Refresh"
    m_refresh->setTitle(qtTrId("msg_refresh"));
    // The rows' texts are looked up as they are painted.
    m_list->viewport()->update();
    updateSummary();
}

QString MsgHistoryDetailPage::summaryText() const
{
    // Before the first accepted answer the summary is blank rather than "0 / 0".
    if (!m_answered)
        return {};
    // For example, 5 rows with 4 delivered and 2 confirmed give "4 / 5 delivered · 2 / 5
    // confirmed".
    const QString total = QString::number(m_model->rowCount());
    //% "%1 / %2 delivered"
    const QString delivered = qtTrId("msg_delivered_count").arg(m_model->deliveredCount()).arg(total);
    //% "%1 / %2 confirmed"
    const QString confirmed = qtTrId("msg_confirmed_count").arg(m_model->confirmedCount()).arg(total);
    return delivered + QStringLiteral(" \u00B7 ") + confirmed;
}

void MsgHistoryDetailPage::updateSummary()
{
    m_summary->setText(summaryText());
}

QCoro::Task<void> MsgHistoryDetailPage::refresh()
{
    QPointer<MsgHistoryDetailPage> self(this);
    const MsgDetailModel::LoadResult result = co_await m_model->load();
    // Nothing is shown when the page went away during the request or another load was already
    // running.
    if (!self || !result.started)
        co_return;
    // A failed answer with an empty message shows no toast.
    if (!result.ok && !result.msg.isEmpty())
        Toast::show(result.msg);
}

} // namespace vorlink
