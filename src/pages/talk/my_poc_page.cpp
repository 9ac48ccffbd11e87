/*
 * Implements the talk group picker and its collapsing header. The list's vertical scroll value
 * drives CollapsingTitle, which shrinks and cross-fades its two titles. Tapping a row or the
 * last-group bar goes through toPoc. toPoc checks the microphone permission, opens the /poc route,
 * then saves the group in the settings and redraws. loadLastGroup reads the same two settings back
 * when the page is made.
 */
#include "my_poc_page.h"
#include "control_style.h"

#include "assets.h"
#include "conv.h"
#include "group_icon_model.h"
#include "group_list_model.h"
#include "manager.h"
#include "microphone_permission.h"
#include "navigator.h"
#include "plain_label.h"
#include "pressable.h"
#include "settings.h"
#include "toast.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vorlink {

CollapsingTitle::CollapsingTitle(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pocHeader"));
    setFixedHeight(kExpanded);
}

void CollapsingTitle::setTitle(const QString &title)
{
    m_title = title;
    update();
}

// Negative offsets count as 0. The height is 120 minus the offset, but never below 56: offset 30
// gives 90, and 64 or more gives 56.
void CollapsingTitle::setScrollOffset(int offset)
{
    m_offset = std::max(0, offset);
    setFixedHeight(std::max(kCollapsed, kExpanded - m_offset));
    update();
}

// Linear over 100 pixels: offset 40 gives 0.6 here and 0.4 for the bar title.
double CollapsingTitle::largeTitleOpacity() const
{
    return m_offset >= 100 ? 0.0 : 1.0 - m_offset / 100.0;
}

double CollapsingTitle::barTitleOpacity() const
{
    return m_offset >= 100 ? 1.0 : m_offset / 100.0;
}

void CollapsingTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(theme::rowTitle);
    QFont bar = p.font();
    bar.setPixelSize(18);
    bar.setBold(true);
    p.setFont(bar);
    p.setOpacity(barTitleOpacity());
    // The bar title is centred in the top 56-pixel strip.
    p.drawText(QRect(0, 0, width(), kCollapsed), Qt::AlignCenter, m_title);
    // The large font is copied from the bold bar font, so it stays bold. The large title sits
    // left-aligned at the bottom, 20 pixels in from each side and 12 pixels above the bottom edge.
    QFont large = p.font();
    large.setPixelSize(30);
    p.setFont(large);
    p.setOpacity(largeTitleOpacity());
    p.drawText(QRect(20, 0, width() - 40, height() - 12), Qt::AlignLeft | Qt::AlignBottom, m_title);
}

MyPocPage::MyPocPage(GroupListModel *groups, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_groups(groups)
{
    setObjectName(QStringLiteral("MyPocPage"));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("pocPickerBody"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_header = new CollapsingTitle(body);
    col->addWidget(m_header);
    m_list = new QListView(body);
    m_list->setModel(new GroupIconModel(m_groups, m_list));
    m_list->setObjectName(QStringLiteral("pocPickerList"));
    m_list->setIconSize(QSize(28, 28));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(
        QStringLiteral("QListView::item { height: 56px; padding-left: 12px; border-bottom: 1px solid #EEEEEE; }"));
    // The header follows the list's scroll value, so scrolling the list collapses it.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, m_header, &CollapsingTitle::setScrollOffset);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A row tap passes no group list, unlike the last-group bar.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        toPoc(index.data(GroupListModel::GidRole).toInt(), index.data().toString());
    });
    col->addWidget(m_list, 1);

    m_lastLabel = new PlainLabel;
    m_lastLabel->setObjectName(QStringLiteral("pocLastGroupText"));
    m_lastLabel->setStyleSheet(QStringLiteral("color: white; font-size: 15px; padding: 0 16px;"));
    m_lastBar = new MyClickable(m_lastLabel, QColor(0x1E, 0x88, 0xE5), QColor(0x15, 0x65, 0xC0), body);
    m_lastBar->setObjectName(QStringLiteral("pocLastGroup"));
    m_lastBar->setFixedHeight(52);
    // Passes the whole present group list as the route argument along with the remembered gid and
    // name.
    m_lastBar->setOnTap([this] { toPoc(lastGid, lastGname, m_groups->list()); });
    m_lastBar->hide();
    col->addWidget(m_lastBar);
    m_body = body;
    setBody(m_body);
    // Started without waiting. Until it finishes, lastGid stays 0 and the bar stays hidden.
    loadLastGroup();
}

QWidget *MyPocPage::lastGroupBar() const
{
    return m_lastBar;
}

QString MyPocPage::lastGroupText() const
{
    //% "Lasted group"
    return qtTrId("poc_last_login") + QStringLiteral(": ") + lastGname;
}

QCoro::Task<void> MyPocPage::loadLastGroup()
{
    // The page may be destroyed while the settings are read, so it is checked after each await.
    QPointer<MyPocPage> self(this);
    const std::optional<QString> gid = co_await settings::getConfig(QStringLiteral("last_poc_gid"));
    if (!self)
        co_return;
    const std::optional<QString> gname = co_await settings::getConfig(QStringLiteral("last_poc_gname"));
    if (!self)
        co_return;
    // A missing gid is converted from an empty string.
    lastGid = Conv::intVal(gid.value_or(QString()));
    lastGname = gname.value_or(QString());
    m_loaded = true;
    redraw();
}

QCoro::Task<bool> MyPocPage::toPoc(int gid, QString gname, std::optional<QList<GROUP>> groups)
{
    QPointer<MyPocPage> self(this);
    // Permission comes first. A refusal leaves the settings and the remembered group unchanged.
    const bool granted = co_await microphone::checkMicphonePermission();
    if (!self)
        co_return false;
    if (!granted) {
        //% "Record permission must be enabled."
        Toast::show(qtTrId("poc_need_rec_permission"));
        co_return false;
    }
    // With no current navigator nothing opens, but the group is still saved below.
    if (Navigator *nav = Navigator::current()) {
        QVariant argument;
        if (groups)
            argument = QVariant::fromValue(*groups);
        RouteParams params;
        params.append({QStringLiteral("gid"), QString::number(gid)});
        params.append({QStringLiteral("gname"), gname});
        nav->open(vorlink::routeName(QStringLiteral("/poc"), params), argument);
    }
    // Saved after the route is opened. The page is checked again before its fields are touched.
    co_await settings::setConfig(QStringLiteral("last_poc_gid"), QString::number(gid));
    co_await settings::setConfig(QStringLiteral("last_poc_gname"), gname);
    if (!self)
        co_return true;
    lastGid = gid;
    lastGname = gname;
    redraw();
    co_return true;
}

void MyPocPage::build()
{
    //% "Poc"
    m_header->setTitle(qtTrId("poc"));
    m_lastLabel->setText(lastGroupText());
    // The bar shows only for a positive gid.
    m_lastBar->setVisible(lastGid > 0);
}

} // namespace vorlink
