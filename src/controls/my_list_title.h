#pragma once
// A list row: optional leading control, a title (optionally stretched), an optional picture
// after the title, an optional subtitle below it, an optional right part, and when selected the
// picture "images/checked.png" (16 x 16) at the right end (top-right corner when stretched);
// an optional bottom divider with a left indent; each corner radius set separately; the
// background switches to its pressed colour while the pointer is down; a tap calls its handler.
// Thread: UI thread.

#include "control_style.h"
#include "pressable.h"

#include <QColor>

class QLabel;

namespace vorlink {

struct MyListTitleOptions {
    QWidget *leading = nullptr; // taken over
    QString title;
    bool stretched = false;
    QString titleImage; // asset name
    QString subtitle;
    QWidget *right = nullptr; // taken over
    bool selected = false;
    bool divider = false;
    int dividerIndent = 0;
    qreal topLeftRadius = 0, topRightRadius = 0, bottomLeftRadius = 0, bottomRightRadius = 0;
    QColor color = Qt::white;
    QColor pressedColor = theme::pressed;
    qreal titleSize = 14;
};

class MyListTitle : public Pressable {
    Q_OBJECT
public:
    using Options = MyListTitleOptions;

    explicit MyListTitle(Options options = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setSubtitle(const QString &subtitle);
    void setSelected(bool selected);
    bool isSelected() const { return m_options.selected; }
    // The check mark's place; null when not selected.
    QRect checkRect() const;
    QColor currentColor() const { return isPressed() ? m_options.pressedColor : m_options.color; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCheck();

    Options m_options;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_check;
};

} // namespace vorlink
