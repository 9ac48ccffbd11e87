#pragma once
// The drawn parts of the talk screen: the member tiles and the push-to-talk button.
// Thread: UI thread.

#include <QKeyEvent>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

namespace vorlink {

// A picture of assetPixmap(), rendered once per name, size, tint and pixel ratio and kept in the
// application's pixmap cache, so that painting a tile or a button renders nothing.
QPixmap cachedAssetPixmap(const QString &name, const QSize &size, const QColor &tint, qreal dpr);

// Draws one member tile of an OnlineMemberModel: a picture (the console's own or a terminal's),
// red while the member talks and blue otherwise, and the name below, cut with an ellipsis.
class MemberTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kTileWidth = 96;
    static constexpr int kTileHeight = 100;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The online members as a grid of tiles (a list view in icon mode over the session's model).
// A click on a tile reports its member.
class MemberTilesView : public QListView {
    Q_OBJECT
public:
    explicit MemberTilesView(QWidget *parent = nullptr);

    int count() const { return model() ? model()->rowCount() : 0; }
    // The tile's rectangle in the viewport (for tests); an empty one past the end.
    QRect tileRect(int row) const;

Q_SIGNALS:
    void memberTapped(qint64 uid);
};

// The round push-to-talk button: pointer down is a press, pointer up (or the pointer being taken
// away) a release. Red picture on a darker disc while pressed, green otherwise, grey while the
// console has nothing to talk with (no microphone).
class PttButton : public QWidget {
    Q_OBJECT
public:
    explicit PttButton(QWidget *parent = nullptr);

    void setPressedLook(bool pressed);
    bool pressedLook() const { return m_pressedLook; }
    void setMuteLook(bool mute);
    bool muteLook() const { return m_muteLook; }
    QSize sizeHint() const override { return {180, 180}; }

Q_SIGNALS:
    void pressed();
    void released();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool m_pointerDown = false;
    bool m_pressedLook = false;
    bool m_muteLook = false;
};

// The space bar as the push-to-talk button: pressed() when it goes down, released() when it
// really comes up. While it is held the keyboard repeats it; on a busy machine the repeat's
// release and press may be handled apart and look like a real release followed by a new press.
// A release is therefore taken as real only when the key is up on the X server at that moment
// (its state, not the timing of events); off X11 the events' own repeat flag decides.
class SpaceBarHold : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True when the event is the space bar's (it is then consumed).
    bool keyPress(QKeyEvent *event);
    bool keyRelease(QKeyEvent *event);
    // The focus went elsewhere: the key's release will not be seen, so it counts as released.
    void focusLost();
    bool isHeld() const { return m_held; }

Q_SIGNALS:
    void pressed();
    void released();

private:
    bool m_held = false;
};

} // namespace vorlink
