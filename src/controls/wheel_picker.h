#pragma once
// WheelPicker: a vertical wheel of texts with the chosen entry in a band at its centre. Dragging,
// the mouse wheel, the arrow keys (Page Up/Down, Home, End) and a click on another entry turn it;
// each time it comes to rest on a different entry it reports `settled` with that entry's index.
// Thread: UI thread.

#include <QStringList>
#include <QWidget>

namespace vorlink {

class WheelPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 46;
    static constexpr int kTextPixelSize = 20;

    explicit WheelPicker(const QStringList &items = {}, QWidget *parent = nullptr);

    QStringList items() const { return m_items; }
    void setItems(const QStringList &items);
    int currentIndex() const { return m_index; }
    // The entry at the centre ("" for an empty wheel).
    QString currentItem() const { return m_items.value(m_index); }
    // Moves the wheel without reporting it (the starting position).
    void setCurrentIndex(int index);
    // Turns the wheel to `index` (clamped) and reports it when it differs from the present one.
    void settleAt(int index);
    // The entry drawn at `y` (widget coordinates), or -1.
    int indexAt(int y) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void settled(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList m_items;
    int m_index = 0;
    double m_dragOffset = 0; // pixels the wheel is pulled while dragged
    double m_pressY = 0;
    bool m_dragging = false;
    int m_wheelRemainder = 0;
};

} // namespace vorlink
