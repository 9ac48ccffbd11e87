#pragma once
// A small spinning activity indicator: an arc of the given colour turning around a circle of the
// given radius. It turns only while visible. Thread: UI thread.

#include <QColor>
#include <QWidget>

class QTimer;

namespace vorlink {

class ProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ProgressIndicator(QColor color, int radius = 8, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    int radius() const { return m_radius; }
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    int m_radius;
    int m_angle = 0;
    QTimer *m_timer;
};

} // namespace vorlink
