#pragma once
// The drawn parts of the talk screen: the member tiles and the push-to-talk button.
// Thread: UI thread.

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
// away) a release. Red picture on a darker disc while pressed, green otherwise.
class PttButton : public QWidget {
    Q_OBJECT
public:
    explicit PttButton(QWidget *parent = nullptr);

    void setPressedLook(bool pressed);
    bool pressedLook() const { return m_pressedLook; }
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
};

} // namespace vorlink
