#pragma once
// A panel filled with one colour and rounded corners: the menu and content panels of the page
// frame, cards and blocks of the screens. Thread: UI thread.

#include <QColor>
#include <QWidget>

namespace vorlink {

class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(int radius = 12, QColor color = Qt::white, QWidget *parent = nullptr);

    int radius() const { return m_radius; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // A thin outline around the panel; transparent (the default) draws none.
    void setBorderColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
    QColor m_color;
    QColor m_border = Qt::transparent;
};

} // namespace vorlink
