#pragma once
// The console's label: plain text always. QLabel's default (Qt::AutoText) shows any text that
// looks like markup as rich text, so a terminal named "Team<A>" would show as "Team" and a name
// could bring pictures or links onto the screen. Names, titles and messages come from the
// service and from other accounts: every label is a PlainLabel unless it shows markup the
// console wrote itself (links, the red star), which then says Qt::RichText and escapes what it
// embeds. Thread: UI thread.

#include <QColor>
#include <QLabel>

namespace vorlink {

class PlainLabel : public QLabel
{
public:
    explicit PlainLabel(QWidget *parent = nullptr);
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr);
};

// A plain label of `pixelSize` pixels in `colour`, as the screens set most of their texts.
PlainLabel *plainTextLabel(const QString &text, int pixelSize, const QColor &colour, QWidget *parent);

} // namespace vorlink
