#include "poc_widgets.h"

#include "assets.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace vorlink {

namespace {
const QColor kTalkingRed(0xE5, 0x39, 0x35);
const QColor kIdleBlue(0x1E, 0x88, 0xE5);
const QColor kPttGreen(0x43, 0xA0, 0x47);
} // namespace

MemberTilesView::MemberTilesView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("memberTiles"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MemberTilesView::setMembers(const QList<ONLINE_USER> &members, qint64 selfUid)
{
    const bool grew = members.size() != m_members.size();
    m_members = members;
    m_selfUid = selfUid;
    m_pressedIndex = -1;
    if (grew)
        updateGeometry();
    update();
}

int MemberTilesView::columns() const
{
    return std::max(1, width() / kTileWidth);
}

QRect MemberTilesView::tileRect(int index) const
{
    if (index < 0 || index >= m_members.size())
        return {};
    const int cols = columns();
    return QRect((index % cols) * kTileWidth, (index / cols) * kTileHeight, kTileWidth, kTileHeight);
}

int MemberTilesView::indexAt(const QPoint &pos) const
{
    for (int i = 0; i < m_members.size(); ++i)
        if (tileRect(i).contains(pos))
            return i;
    return -1;
}

int MemberTilesView::heightForWidth(int width) const
{
    const int cols = std::max(1, width / kTileWidth);
    const int rows = int((m_members.size() + cols - 1) / cols);
    return std::max(1, rows) * kTileHeight;
}

QSize MemberTilesView::sizeHint() const
{
    return {kTileWidth * 6, heightForWidth(kTileWidth * 6)};
}

void MemberTilesView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateGeometry();
}

void MemberTilesView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    const QFontMetrics metrics(font);
    for (int i = 0; i < m_members.size(); ++i) {
        const ONLINE_USER &m = m_members.at(i);
        const QRect tile = tileRect(i);
        const QColor colour = m.isTalking ? kTalkingRed : kIdleBlue;
        if (i == m_pressedIndex) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 0x14));
            p.drawRoundedRect(tile.adjusted(4, 4, -4, -4), 8, 8);
        }
        const QString image =
            m.uid == m_selfUid ? QStringLiteral("images/star.png") : QStringLiteral("images/device.png");
        const QPixmap pixmap = assetPixmap(image, QSize(48, 48), colour, dpr);
        p.drawPixmap(QRect(tile.center().x() - 24, tile.top() + 12, 48, 48), pixmap);
        p.setPen(m.isTalking ? kTalkingRed : QColor(0x33, 0x33, 0x33));
        const QRect textRect(tile.left() + 4, tile.top() + 66, tile.width() - 8, 24);
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter,
                   metrics.elidedText(m.name, Qt::ElideRight, textRect.width()));
    }
}

void MemberTilesView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressedIndex = indexAt(event->position().toPoint());
        update();
    }
}

void MemberTilesView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(event->position().toPoint());
    const bool tap = index >= 0 && index == m_pressedIndex;
    m_pressedIndex = -1;
    update();
    if (tap)
        emit memberTapped(m_members.at(index).uid);
}

PttButton::PttButton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pttButton"));
    setFixedSize(180, 180);
    setCursor(Qt::PointingHandCursor);
}

void PttButton::setPressedLook(bool pressed)
{
    if (m_pressedLook == pressed)
        return;
    m_pressedLook = pressed;
    update();
}

void PttButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_pressedLook ? QColor(0xD6, 0xD6, 0xD6) : QColor(0xF2, 0xF2, 0xF2));
    p.drawEllipse(rect().adjusted(2, 2, -2, -2));
    const QColor colour = m_pressedLook ? kTalkingRed : kPttGreen;
    const QPixmap pixmap = assetPixmap(QStringLiteral("images/speak.png"), QSize(96, 96), colour, devicePixelRatioF());
    p.drawPixmap(QRect(width() / 2 - 48, height() / 2 - 48, 96, 96), pixmap);
}

void PttButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pointerDown)
        return;
    m_pointerDown = true;
    emit pressed();
}

void PttButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pointerDown)
        return;
    m_pointerDown = false;
    emit released();
}

void PttButton::hideEvent(QHideEvent *event)
{
    // A button that disappears under the pointer must not keep the floor.
    if (m_pointerDown) {
        m_pointerDown = false;
        emit released();
    }
    QWidget::hideEvent(event);
}

} // namespace vorlink
