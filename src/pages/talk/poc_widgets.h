#pragma once
// The drawn parts of the talk screen: the member tiles and the push-to-talk button.
// Thread: UI thread.

#include <QList>
#include <QString>
#include <QWidget>

namespace vorlink {

// One online member of the talk group.
struct ONLINE_USER {
    qint64 uid = 0;
    QString name;
    bool isTalking = false;
};

// The online members as a grid of tiles: a picture (the console's own or a terminal's), red while
// the member talks and blue otherwise, and the name below, cut with an ellipsis when too long.
// One widget for the whole group, however many members it has.
class MemberTilesView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileWidth = 96;
    static constexpr int kTileHeight = 100;

    explicit MemberTilesView(QWidget *parent = nullptr);

    void setMembers(const QList<ONLINE_USER> &members, qint64 selfUid);
    int count() const { return int(m_members.size()); }
    // The tile's rectangle (for tests and clicks); an empty one past the end.
    QRect tileRect(int index) const;
    int indexAt(const QPoint &pos) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void memberTapped(qint64 uid);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int columns() const;

    QList<ONLINE_USER> m_members;
    qint64 m_selfUid = 0;
    int m_pressedIndex = -1;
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
