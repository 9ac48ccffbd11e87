/*
 * A location-map page where the user picks one talk group and sees its terminals as chips above
 * the map, while a CellLocationSession asks for and places each position. The session is both the
 * chips' list model and the owner of the `expanded` flag. showPanel reads the session's loaded
 * state and that flag to set what is visible, and it runs after construction, after each load and
 * after each toggle. Tapping a chip asks the session where to centre the map, and picking a group
 * starts the session's load.
 */
#include "cell_location_page.h"

#include "my_button.h"
#include "pickers.h"
#include "plain_label.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// A chip: the name (dark when online, grey when not), then a turning arc while the terminal is
// still asked, a red exclamation mark when its last question failed, a grey crossed-out wireless
// sign when it is offline, nothing when it is done.
class ChipDelegate : public QStyledItemDelegate {
public:
    // The timer belongs to the view and repaints the whole viewport every 100 ms, advancing the
    // arc 30 degrees, so one full turn takes 1.2 s. It runs whether or not any chip is still
    // pending.
    ChipDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view)
    {
        auto *timer = new QTimer(view);
        QObject::connect(timer, &QTimer::timeout, view, [this] {
            m_turn = (m_turn + 30) % 360;
            m_view->viewport()->update();
        });
        timer->start(100);
    }

    static int textWidth(const QStyleOptionViewItem &option, const QString &text)
    {
        return option.fontMetrics.horizontalAdvance(text);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool done = index.data(CellLocationSession::DoneRole).toBool();
        const bool online = index.data(CellLocationSession::OnlineRole).toBool();
        // The 22 extra pixels are the 16-pixel sign plus its 6-pixel gap, reserved only when a
        // sign can be shown. For example, a 100-pixel name that is still pending gives 100 + 24 +
        // 22 + 8 = 154; width is capped at 240 and the name is elided.
        const int extra = !done || !online ? 22 : 0;
        return QSize(std::min(240, textWidth(option, index.data(CellLocationSession::NameRole).toString()) + 24 + extra + 8), 40);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The 4-pixel inset on every side, together with the view spacing of 4, keeps the chips 8
        // pixels apart. A corner radius of half the height makes the chip a pill.
        const QRect r = option.rect.adjusted(4, 4, -4, -4);
        const bool online = index.data(CellLocationSession::OnlineRole).toBool();
        const bool done = index.data(CellLocationSession::DoneRole).toBool();
        QPainterPath chip;
        chip.addRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
        p->fillPath(chip, QColor(0xF2, 0xF4, 0xF8));
        p->setPen(online ? QColor(0, 0, 0, 222) : theme::grey);
        QRect text = r.adjusted(12, 0, -12, 0);
        const QRect sign(r.right() - 12 - 16, r.center().y() - 8, 16, 16);
        if (!done || !online)
            text.setRight(sign.left() - 6);
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    option.fontMetrics.elidedText(index.data(CellLocationSession::NameRole).toString(), Qt::ElideRight, text.width()));
        // The order matters: a failed mark wins over the spinner. FailedRole is already false for
        // a done terminal, so a finished chip never shows it.
        if (index.data(CellLocationSession::FailedRole).toBool()) {
            const QRectF disc = QRectF(sign).adjusted(1, 1, -1, -1);
            QPainterPath round;
            round.addEllipse(disc);
            p->fillPath(round, theme::red);
            p->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            const qreal x = disc.center().x();
            p->drawLine(QPointF(x, disc.top() + 3.5), QPointF(x, disc.bottom() - 6));
            p->drawPoint(QPointF(x, disc.bottom() - 3.5));
        } else if (!done) {
            p->setPen(QPen(theme::primary, 2));
            // Qt arc angles are in sixteenths of a degree; the start angle is negated so the
            // 270-degree arc turns clockwise as m_turn grows.
            p->drawArc(sign.adjusted(2, 2, -2, -2), -m_turn * 16, 270 * 16);
        } else if (!online) {
            p->setPen(QPen(theme::grey, 1.5));
            const QPointF c(sign.center().x() + 0.5, sign.bottom() - 2);
            // Three arcs of radius 4, 8 and 12 around a point near the sign's bottom, each
            // spanning 45 to 135 degrees, form the wireless sign; the diagonal line then strikes
            // it through.
            for (int k = 1; k <= 3; ++k) {
                const qreal rad = 4.0 * k;
                p->drawArc(QRectF(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad), 45 * 16, 90 * 16);
            }
            p->drawLine(sign.topLeft() + QPoint(2, 2), sign.bottomRight() - QPoint(2, 2));
        }
        p->restore();
    }

private:
    QListView *m_view;
    int m_turn = 0;
};

} // namespace

CellLocationPage::CellLocationPage(const Services &services, QWidget *parent)
    : LocationMapPage(services, parent)
    , m_session(new CellLocationSession(services.api, map(), this))
{
    setObjectName(QStringLiteral("CellLocationPage"));
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    MyButton::Options o;
    o.width = 256;
    o.height = 40;
    m_select = new MyButton(o, m_body);
    m_select->setObjectName(QStringLiteral("selectGroup"));
    connect(m_select, &QAbstractButton::clicked, this, [this] { pickGroup(); });
    column->addWidget(m_select, 0, Qt::AlignLeft);

    m_panel = new QWidget(m_body);
    m_panel->setObjectName(QStringLiteral("cellPanel"));
    auto *panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(4);
    m_chips = new QListView(m_panel);
    m_chips->setObjectName(QStringLiteral("chips"));
    m_chips->setModel(m_session);
    m_chips->setItemDelegate(new ChipDelegate(m_chips));
    // Icon mode with left-to-right flow and wrapping lays chips out as wrapping rows. Adjust
    // re-lays them out on resize, and non-uniform sizes let each chip keep its own width.
    m_chips->setViewMode(QListView::IconMode);
    m_chips->setFlow(QListView::LeftToRight);
    m_chips->setWrapping(true);
    m_chips->setResizeMode(QListView::Adjust);
    m_chips->setMovement(QListView::Static);
    m_chips->setSpacing(4); // with the chips' own margins: 8 apart
    m_chips->setUniformItemSizes(false);
    m_chips->setSelectionMode(QAbstractItemView::NoSelection);
    m_chips->setFrameShape(QFrame::NoFrame);
    m_chips->setMaximumHeight(160);
    panelColumn->addWidget(m_chips);
    auto *linkRow = new QHBoxLayout;
    linkRow->addStretch(1);
    // The grey hint reads "This operation is time-consuming, please wait patiently", and it sits
    // beside the expand/collapse link.
    auto *hint = new PlainLabel(QStringLiteral("此操作较耗时，请耐心等待"), m_panel);
    hint->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    linkRow->addWidget(hint);
    linkRow->addSpacing(12);
    m_toggle = new QLabel(m_panel);
    m_toggle->setTextFormat(Qt::RichText);
    m_toggle->setObjectName(QStringLiteral("toggleChips"));
    m_toggle->setCursor(Qt::PointingHandCursor);
    // The flag lives in the session, so a reload can reset it; a click flips it and showPanel
    // re-applies the visibility and link text.
    connect(m_toggle, &QLabel::linkActivated, this, [this] {
        m_session->expanded = !m_session->expanded;
        showPanel();
    });
    linkRow->addWidget(m_toggle);
    panelColumn->addLayout(linkRow);
    // The panel stays hidden until a group's list has loaded; showPanel shows it later.
    m_panel->setVisible(false);
    column->addWidget(m_panel);
    // The map gets stretch 1, so it takes all height the button and chip panel leave.
    column->addWidget(mapElement(), 1);
    setShowBack(true);
    setBody(m_body);
    setTitle(QStringLiteral("基站定位"));

    connect(m_session, &CellLocationSession::loadedChanged, this, [this] { showPanel(); });
    // A chip moves the map only when chipTarget gives a position, which needs the terminal to be
    // done and online.
    connect(m_chips, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (const auto target = m_session->chipTarget(index.row()))
            map()->center(target->first, target->second);
    });
    build(); // the texts from the start; the frame refreshes them later
}

// Re-applies the title and translated button text, then the panel state, so this can run again
// when the frame refreshes its texts.
void CellLocationPage::build()
{
    setTitle(QStringLiteral("基站定位"));
    //% "Select groups"
    m_select->setTitle(qtTrId("sel_group"));
    showPanel();
    buildMap();
}

void CellLocationPage::showPanel()
{
    m_panel->setVisible(m_session->loaded());
    m_chips->setVisible(m_session->expanded);
    // Collapsed, the link reads "Expand devices (N)" with the current row count; expanded, it
    // reads "Collapse". The text is HTML-escaped before going into the anchor.
    const QString text = m_session->expanded ? QStringLiteral("收缩")
                                             : QStringLiteral("展开设备(") + QString::number(m_session->rowCount()) + u')';
    m_toggle->setText(QStringLiteral("<a href=\"#\" style=\"color:#2196F3\">") + text.toHtmlEscaped() + QStringLiteral("</a>"));
}

QCoro::Task<void> CellLocationPage::pickGroup()
{
    // The guard lets the coroutine stop if the page is destroyed while the picker is open.
    QPointer<CellLocationPage> self(this);
    GroupPickerOptions options;
    options.selAll = false;
    QCoro::Task<GroupPick> picking = pickGroups(options);
    const GroupPick pick = co_await std::move(picking);
    // Single choice only; a cancelled or empty pick leaves the current list as it is, and only the
    // first group's gid is used.
    if (!self || pick.cancelled || pick.groups.isEmpty())
        co_return;
    QCoro::Task<void> loading = m_session->loadGroup(pick.groups.constFirst().gid);
    co_await std::move(loading);
}

} // namespace vorlink
