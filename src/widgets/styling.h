#pragma once
// The styled pieces the screens build their rows from: the grey buttons, description labels,
// text fields, rich text rows, greyed pictures, the right arrow, the activity indicator and the
// background colour. Each returns a new widget without a parent. Thread: UI thread only.

#include "my_button.h"
#include "my_text_field.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace vorlink::styling {

inline const QColor BACKGROUD_COLOR = QColor::fromRgba(0xFFEEEEEE);

// One run of getRichText: its own colour and size, or the row's.
struct TextRun {
    QString text;
    std::optional<QColor> color;
    std::optional<qreal> size;
};

QWidget *getProgressIndicator(const QColor &color, int size = 8);

MyButton *getStyleButton1(const QString &title, std::function<void()> action);
QLabel *getDescptionTextStyle(const QString &text, qreal fontSize = 11, QMargins padding = {});
// The defaults of getTextField: white fill, clear button, and the clear button submits "" when
// neither onClear nor onChanged is given.
MyTextField::Options textFieldDefaults();
MyTextField *getTextField(std::optional<int> maxLength, MyTextField::Options options = textFieldDefaults());
QWidget *getRichText(const QList<TextRun> &runs, const QColor &color, qreal size);
QWidget *getGreyWidget(const QPixmap &image, bool grey);
QPixmap toGrey(const QPixmap &image);
QWidget *_rightArrow();

} // namespace vorlink::styling
