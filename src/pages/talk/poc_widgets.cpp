/*
 * Draws the talk screen's member tiles and round push-to-talk button, and turns mouse and
 * space-bar input into pressed()/released() signals. Tile and button pictures come through
 * cachedAssetPixmap, so repeated paints reuse one rendered pixmap per name, size, tint and pixel
 * ratio. PttButton and SpaceBarHold each keep a held flag, so each pressed() is followed by at
 * most one released(), and a hidden button or lost focus still releases. SpaceBarHold asks the X
 * server for the key's live state to tell auto-repeat releases from real ones.
 */
#include "poc_widgets.h"

#include "assets.h"

#include "online_member_model.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace vorlink {

namespace {
const QColor kTalkingRed(0xE5, 0x39, 0x35);
const QColor kIdleBlue(0x1E, 0x88, 0xE5);
const QColor kPttGreen(0x43, 0xA0, 0x47);
} // namespace

QPixmap cachedAssetPixmap(const QString &name, const QSize &size, const QColor &tint, qreal dpr)
{
    // Every argument of assetPixmap is part of the key, so the same picture in green and in red,
    // or at pixel ratio 1 and 2, gets separate entries.
    const QString key = QStringLiteral("vorlink-asset:%1:%2x%3:%4:%5")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(tint.isValid() ? tint.rgba() : 0u)
                            .arg(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = assetPixmap(name, size, tint, dpr);
    // The pixmap is returned whether or not the cache kept it.
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QSize MemberTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {kTileWidth, kTileHeight};
}

void MemberTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect tile = option.rect;
    const bool talking = index.data(OnlineMemberModel::TalkingRole).toBool();
    const bool self = index.data(OnlineMemberModel::SelfRole).toBool();
    const QColor colour = talking ? kTalkingRed : kIdleBlue;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A tile under a pressed pointer gets a faint shaded rounded rectangle, inset 4 px on each
    // side.
    if (option.state & QStyle::State_Sunken) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0, 0, 0, 0x14));
        p->drawRoundedRect(tile.adjusted(4, 4, -4, -4), 8, 8);
    }
    // Without a paint device the picture is rendered at ratio 1.0.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QString image = self ? QStringLiteral("images/star.png") : QStringLiteral("images/device.png");
    // The 48x48 picture sits centred, 12 px below the tile's top; in a 96-wide tile at x = 0 it
    // spans x 24 to 72.
    p->drawPixmap(QRect(tile.center().x() - 24, tile.top() + 12, 48, 48), cachedAssetPixmap(image, QSize(48, 48), colour, dpr));
    QFont font = option.font;
    font.setPixelSize(13);
    p->setFont(font);
    p->setPen(talking ? kTalkingRed : QColor(0x33, 0x33, 0x33));
    // The name row starts at 66, below the picture's bottom at 60, and is inset 4 px per side: 88
    // px wide in a 96 px tile.
    const QRect textRect(tile.left() + 4, tile.top() + 66, tile.width() - 8, 24);
    const QString name = index.data(Qt::DisplayRole).toString();
    p->drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, QFontMetrics(font).elidedText(name, Qt::ElideRight, textRect.width()));
    p->restore();
}

MemberTilesView::MemberTilesView(QWidget *parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("memberTiles"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setGridSize(QSize(MemberTileDelegate::kTileWidth, MemberTileDelegate::kTileHeight));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Clicking a tile does not take the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setItemDelegate(new MemberTileDelegate(this));
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // The signal carries the member's uid from UidRole, not the row, so it stays right if rows
        // move.
        emit memberTapped(index.data(OnlineMemberModel::UidRole).toLongLong());
    });
}

QRect MemberTilesView::tileRect(int row) const
{
    // With no model or a row out of range, an empty rectangle is returned instead of asking for an
    // invalid index.
    if (!model() || row < 0 || row >= model()->rowCount())
        return {};
    return visualRect(model()->index(row, 0));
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
    // Setting the same look again triggers no repaint.
    if (m_pressedLook == pressed)
        return;
    m_pressedLook = pressed;
    update();
}

void PttButton::setMuteLook(bool mute)
{
    if (m_muteLook == mute)
        return;
    m_muteLook = mute;
    // The arrow cursor drops the clickable hint while the button is muted.
    setCursor(mute ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void PttButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_pressedLook ? QColor(0xD6, 0xD6, 0xD6) : QColor(0xF2, 0xF2, 0xF2));
    p.drawEllipse(rect().adjusted(2, 2, -2, -2));
    const QColor colour = m_muteLook ? QColor(0xBD, 0xBD, 0xBD) : m_pressedLook ? kTalkingRed : kPttGreen;
    const QPixmap pixmap = cachedAssetPixmap(QStringLiteral("images/speak.png"), QSize(96, 96), colour, devicePixelRatioF());
    p.drawPixmap(QRect(width() / 2 - 48, height() / 2 - 48, 96, 96), pixmap);
}

void PttButton::mousePressEvent(QMouseEvent *event)
{
    // Only the left button counts, and a second press before a release is ignored, so pressed() is
    // not emitted twice.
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

namespace {

// Whether the key of `event` is down on the X server now; nullopt off X11.
std::optional<bool> keyDownOnServer(const QKeyEvent *event)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const quint32 keycode = event->nativeScanCode();
    // The keymap reply is a 256-bit mask, so only codes 1 to 255 can be looked up; 0 means the
    // event has no native code.
    if (!x11 || !x11->connection() || keycode == 0 || keycode > 255)
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    // This waits for a round trip to the server; a failed request gives a null reply and so no
    // answer.
    xcb_query_keymap_reply_t *reply = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (!reply)
        return std::nullopt;
    // Keycode 65 is bit 1 of byte 8.
    const bool down = (reply->keys[keycode / 8] >> (keycode % 8)) & 1;
    // The reply is allocated by xcb and must be freed by the caller.
    std::free(reply);
    return down;
}

} // namespace

bool SpaceBarHold::keyPress(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space)
        return false;
    // Auto-repeat while held does not press again.
    if (!event->isAutoRepeat() && !m_held) {
        m_held = true;
        emit pressed();
    }
    event->accept();
    return true;
}

bool SpaceBarHold::keyRelease(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space)
        return false;
    // If the key is still down on the server, the release is treated as a repeat; off X11 the
    // missing answer counts as up, so only the event's flag decides.
    const bool repeat = event->isAutoRepeat() || keyDownOnServer(event).value_or(false);
    if (!repeat && m_held) {
        m_held = false;
        emit released();
    }
    event->accept();
    return true;
}

void SpaceBarHold::focusLost()
{
    // Nothing is emitted unless the key was held, so losing focus twice releases only once.
    if (m_held) {
        m_held = false;
        emit released();
    }
}

} // namespace vorlink
