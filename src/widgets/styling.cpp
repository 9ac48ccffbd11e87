/*
 * Builds the styled pieces of the screens' rows and returns each new widget to the caller.
 * RichTextRow draws a list of text runs on one line, each with an optional colour and size that
 * falls back to the row's own, and it elides the run that reaches the right edge. toGrey turns a
 * pixmap to luminance grey and keeps its alpha; getGreyWidget shows either the greyed or the plain
 * pixmap.
 */
#include "styling.h"

#include "control_style.h"
#include "plain_label.h"
#include "progress_indicator.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

namespace vorlink::styling {

namespace {

// A row of text runs, each with its own colour and size, cut with an ellipsis at the end.
class RichTextRow : public QWidget {
public:
    RichTextRow(QList<TextRun> runs, QColor color, qreal size, QWidget *parent)
        : QWidget(parent), m_runs(std::move(runs)), m_color(color), m_size(size)
    {
        setObjectName(QStringLiteral("richText"));
        // With a fixed vertical policy the row keeps its sizeHint height, the height of the
        // tallest run's font.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString plainText() const
    {
        QString t;
        for (const TextRun &r : m_runs)
            t += r.text;
        return t;
    }
    QSize sizeHint() const override
    {
        int w = 0;
        int h = 0;
        // The width is the sum of the run advances with nothing between them, so the hint fits the
        // whole text unelided.
        for (const TextRun &r : m_runs) {
            const QFontMetrics fm(fontFor(r));
            w += fm.horizontalAdvance(r.text);
            h = qMax(h, fm.height());
        }
        return QSize(w, h);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        int x = 0;
        // Each run's baseline sits its own descent above height() - 2, so the lowest points of
        // runs of different sizes line up.
        const int baseline = height() - 4;
        for (const TextRun &r : m_runs) {
            const QFont f = fontFor(r);
            const QFontMetrics fm(f);
            const int room = width() - x;
            // Once earlier runs have filled the width, no later run is drawn.
            if (room <= 0)
                break;
            QString text = r.text;
            if (fm.horizontalAdvance(text) > room)
                text = fm.elidedText(text, Qt::ElideRight, room);
            p.setFont(f);
            p.setPen(r.color.value_or(m_color));
            p.drawText(x, baseline - fm.descent() + 2, text);
            x += fm.horizontalAdvance(text);
        }
    }

private:
    QFont fontFor(const TextRun &r) const
    {
        QFont f = font();
        f.setPointSizeF(r.size.value_or(m_size));
        // Runs are drawn at Normal weight whatever weight the widget font has.
        f.setWeight(QFont::Normal);
        return f;
    }

    QList<TextRun> m_runs;
    QColor m_color;
    qreal m_size;
};

} // namespace

QWidget *getProgressIndicator(const QColor &color, int size)
{
    return new ProgressIndicator(color, size);
}

MyButton *getStyleButton1(const QString &title, std::function<void()> action)
{
    MyButton::Options o;
    o.title = title;
    o.color = style::kLightGrey;
    o.titleColor = QColor(0, 0, 0, 222);
    o.titleSize = 11;
    // 50 wide at least; a longer title ("Select All") widens the button instead of being cut.
    o.minWidth = 50;
    o.padding = 4;
    o.height = 26;
    o.radius = 4;
    auto *button = new MyButton(o);
    // The fixed size policy keeps the button at its size hint inside a layout.
    button->setContentsMargins(8, 0, 8, 0);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A null action leaves the button unconnected; the connection has the button as its context,
    // so it ends with the button.
    if (action)
        QObject::connect(button, &QAbstractButton::clicked, button, std::move(action));
    return button;
}

QLabel *getDescptionTextStyle(const QString &text, qreal fontSize, QMargins padding)
{
    auto *label = new PlainLabel(text);
    QFont f = label->font();
    f.setPointSizeF(fontSize);
    label->setFont(f);
    QPalette pal = label->palette();
    // Description text is black at about 54 percent opacity (138 of 255).
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0, 138));
    label->setPalette(pal);
    label->setContentsMargins(padding);
    return label;
}

MyTextField::Options textFieldDefaults()
{
    MyTextField::Options o;
    o.fillColor = Qt::white;
    o.hasClear = true;
    o.submitOnClear = true;
    return o;
}

MyTextField *getTextField(std::optional<int> maxLength, MyTextField::Options options)
{
    // maxLength overrides whatever the passed options carried, and submitOnClear is forced on even
    // if the caller turned it off.
    options.maxLength = maxLength;
    options.submitOnClear = true;
    return new MyTextField(std::move(options));
}

QWidget *getRichText(const QList<TextRun> &runs, const QColor &color, qreal size)
{
    return new RichTextRow(runs, color, size, nullptr);
}

QPixmap toGrey(const QPixmap &image)
{
    // In ARGB32 every pixel is one 32-bit QRgb, so each scan line can be walked as an array of
    // them.
    QImage img = image.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            // Uses the Rec. 709 luma weights; pure red (255, 0, 0) becomes 54.
            const int l = qBound(0, qRound(0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)), 255);
            line[x] = qRgba(l, l, l, qAlpha(c));
        }
    }
    return QPixmap::fromImage(img);
}

QWidget *getGreyWidget(const QPixmap &image, bool grey)
{
    auto *label = new PlainLabel;
    label->setPixmap(grey ? toGrey(image) : image);
    return label;
}

QWidget *_rightArrow()
{
    QPixmap arrow = style::assetPixmap(QStringLiteral("images/arrow_right.png"));
    // If no asset is found, a 24x24 chevron is drawn instead, the same height the asset is scaled
    // to.
    if (arrow.isNull()) {
        arrow = QPixmap(24, 24);
        arrow.fill(Qt::transparent);
        QPainter p(&arrow);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
    } else {
        arrow = arrow.scaledToHeight(24, Qt::SmoothTransformation);
    }
    auto *label = new PlainLabel;
    label->setObjectName(QStringLiteral("rightArrow"));
    // Both the asset and the drawn chevron are tinted black at about 38 percent opacity (97 of
    // 255).
    label->setPixmap(style::tinted(arrow, QColor(0, 0, 0, 97)));
    return label;
}

} // namespace vorlink::styling
