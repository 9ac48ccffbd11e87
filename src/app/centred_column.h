#pragma once
// The layout of the screens that fill the window on their own (sign-in, first start): a column
// of fixed width centred in a scroll area, headed by the product's logo.
// Thread: UI.

class QBoxLayout;
class QVBoxLayout;
class QWidget;

namespace vorlink {

// Adds to `outer` (with `stretch`) a borderless scroll area holding a column `width` pixels wide,
// centred across it, and returns the column's layout (its widget is the parent for its rows).
QVBoxLayout *addCentredColumn(QBoxLayout *outer, int stretch, int width = 640);

// The logo as these screens show it: 100 by 100 and slightly faded, named "bigLogo".
QWidget *bigLogo(QWidget *parent, double devicePixelRatio);

} // namespace vorlink
