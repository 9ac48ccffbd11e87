#pragma once
// MyButton: a rounded rectangle with a title and an optional 24-pixel picture before it; its
// colour is shown at 80 % opacity while pressed or when disabled; a disabled button ignores
// taps. MyCircleButton: a square box around an icon, light grey while pressed or selected; a
// selected one ignores taps. Both report taps through QAbstractButton::clicked.
// Thread: UI thread.

#include "control_style.h"

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

#include <optional>

namespace vorlink {

struct MyButtonOptions {
    QString title;
    QColor color = style::kBlue;
    QColor titleColor = Qt::white;
    qreal titleSize = 14;
    qreal radius = 6;
    QString image; // asset name, drawn 24 x 24 before the title
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> minWidth;
    int padding = 16; // left and right of the title, in the width the button asks for
    bool enabled = true;
};

class MyButton : public QAbstractButton {
    Q_OBJECT
public:
    using Options = MyButtonOptions;

    explicit MyButton(Options options = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return text(); }
    void setColor(const QColor &color);
    // The colour as painted now: at 80 % opacity while pressed or disabled.
    QColor currentColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
    QPixmap m_image;
};

class MyCircleButton : public QAbstractButton {
    Q_OBJECT
public:
    MyCircleButton(const QPixmap &icon, int size, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setIconPixmap(const QPixmap &icon);
    // Light grey while pressed or selected, else transparent.
    QColor currentBackground() const;

    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_icon;
    int m_size;
    bool m_selected = false;
};

} // namespace vorlink
