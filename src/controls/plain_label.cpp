/*
 * Both constructors set Qt::PlainText before any text arrives, so no text is ever read as markup;
 * plainTextLabel adds a pixel font size and a WindowText palette colour.
 */
#include "plain_label.h"

namespace vorlink {

PlainLabel::PlainLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

PlainLabel *plainTextLabel(const QString &text, int pixelSize, const QColor &colour, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

} // namespace vorlink
