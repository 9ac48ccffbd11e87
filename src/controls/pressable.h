#pragma once
// The pressed look shared by the tappable controls: pointer down sets the pressed flag, pointer
// up and cancel clear it, each change redraws; a release inside the control is a tap.
// MyClickable (a box around any control) and HyperlinkText are built on it here; MyListTitle in
// its own file. Thread: UI thread.

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;

namespace vorlink {

class Pressable : public QWidget {
    Q_OBJECT
public:
    explicit Pressable(QWidget *parent = nullptr);

    bool isPressed() const { return m_pressed; }
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

Q_SIGNALS:
    void tapped();
    void pressedChanged(bool pressed);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void setPressed(bool pressed);

private:
    bool m_pressed = false;
    std::function<void()> m_onTap;
};

// A box around any control with a normal and a pressed background colour.
class MyClickable : public Pressable {
    Q_OBJECT
public:
    explicit MyClickable(QWidget *child = nullptr, QColor color = Qt::transparent, QColor pressedColor = QColor(0xEE, 0xEE, 0xEE),
                         QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    QColor currentColor() const { return isPressed() ? m_pressedColor : m_color; }
    // Rounded corners of the background (0, the default: square).
    void setRadius(int radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
    QColor m_color;
    QColor m_pressedColor;
    int m_radius = 0;
};

// Text that turns blue and underlined while the pointer hovers over it (or is always
// underlined), with the hand cursor.
class HyperlinkText : public Pressable {
    Q_OBJECT
public:
    explicit HyperlinkText(const QString &text = QString(), QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setAlwaysUnderlined(bool on);
    void setColor(const QColor &color);
    void setPointSize(qreal size);
    bool isHovered() const { return m_hover; }
    bool isUnderlined() const { return m_alwaysUnderline || m_hover; }
    QColor currentColor() const;

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color = QColor(0, 0, 0, 0xDD);
    bool m_alwaysUnderline = false;
    bool m_hover = false;
};

} // namespace vorlink
