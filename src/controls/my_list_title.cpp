/*
 * Builds a list row from nested box layouts: an outer row holds the leading control, a column with
 * the title row and the subtitle, the right part and the check mark, all reparented to the row.
 * The options struct is kept and stays the source for later calls: setSelected updates its
 * selected flag, and paintEvent reads its radii, colours and divider from it. When the title is
 * stretched, the check mark is left out of the layout and placeCheck pins it to the top-right
 * corner, so placeCheck runs after construction, after each resize and after each selection
 * change.
 */
#include "my_list_title.h"

#include "control_style.h"
#include "plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// The 16 x 16 check mark: the application's picture, or a drawn tick.
class CheckMark : public QWidget {
public:
    // If the asset cannot be loaded, the pixmap is null and paintEvent draws the tick instead.
    explicit CheckMark(QWidget *parent) : QWidget(parent), m_pixmap(style::assetPixmap(QStringLiteral("images/checked.png")))
    {
        setFixedSize(16, 16);
        // Transparent to the mouse, so a press on the mark reaches the row beneath it and still
        // counts as a tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!m_pixmap.isNull()) {
            p.drawPixmap(rect(), m_pixmap);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(style::kBlue);
        p.drawEllipse(rect());
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The three points are in the 16 x 16 box's own coordinates: down-right from (4, 8.5) to
        // (7, 11.5), then up to (12, 5).
        p.drawPolyline(QPolygonF({QPointF(4, 8.5), QPointF(7, 11.5), QPointF(12, 5)}));
    }

private:
    QPixmap m_pixmap;
};

} // namespace

MyListTitle::MyListTitle(Options options, QWidget *parent) : Pressable(parent), m_options(std::move(options))
{
    auto *row = new QHBoxLayout(this);
    // One extra pixel at the bottom when a divider is drawn, so the content clears the line
    // painted at the bottom edge.
    row->setContentsMargins(12, 8, 12, m_options.divider ? 9 : 8);
    row->setSpacing(8);
    if (m_options.leading) {
        // Reparenting hands the caller's widget to the row, which then deletes it along with
        // itself.
        m_options.leading->setParent(this);
        row->addWidget(m_options.leading, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    m_title = new PlainLabel(m_options.title, this);
    m_title->setObjectName(QStringLiteral("title"));
    QFont f = m_title->font();
    f.setPointSizeF(m_options.titleSize);
    m_title->setFont(f);
    // Stretched, the title takes the spare width (stretch 1); otherwise it keeps its natural width
    // and the trailing stretch keeps the picture right beside it.
    titleRow->addWidget(m_title, m_options.stretched ? 1 : 0);
    if (!m_options.titleImage.isEmpty()) {
        auto *image = new PlainLabel(this);
        image->setObjectName(QStringLiteral("titleImage"));
        const QPixmap pm = style::assetPixmap(m_options.titleImage);
        // A picture that fails to load leaves the label empty, but the label is still added to the
        // row.
        if (!pm.isNull())
            image->setPixmap(pm.scaledToHeight(16, Qt::SmoothTransformation));
        titleRow->addWidget(image);
    }
    if (!m_options.stretched)
        titleRow->addStretch(1);
    texts->addLayout(titleRow);
    m_subtitle = new PlainLabel(m_options.subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setStyleSheet(QStringLiteral("color: rgba(0,0,0,138);"));
    // Hidden when empty, so the layout gives it no height and no 2-pixel spacing.
    m_subtitle->setVisible(!m_options.subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    if (m_options.right) {
        m_options.right->setParent(this);
        row->addWidget(m_options.right, 0, Qt::AlignVCenter);
    }
    // Always created; when stretched it is not added to the layout and is placed by hand in
    // placeCheck.
    m_check = new CheckMark(this);
    m_check->setObjectName(QStringLiteral("checked"));
    if (!m_options.stretched)
        row->addWidget(m_check, 0, Qt::AlignVCenter);
    m_check->setVisible(m_options.selected);
    placeCheck();
}

void MyListTitle::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString MyListTitle::title() const
{
    return m_title->text();
}

void MyListTitle::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void MyListTitle::setSelected(bool selected)
{
    m_options.selected = selected;
    m_check->setVisible(selected);
    placeCheck();
    update();
}

QRect MyListTitle::checkRect() const
{
    // Geometry is in the row's coordinates; an unselected row returns an empty QRect, even though
    // the hidden mark still has a geometry.
    return m_options.selected ? m_check->geometry() : QRect();
}

void MyListTitle::placeCheck()
{
    if (m_options.stretched) {
        // Example: a 300-pixel-wide row puts the 16-pixel mark at x = 300 - 16 - 4 = 280, y = 4;
        // raise keeps it above any widgets it overlaps.
        m_check->move(width() - m_check->width() - 4, 4);
        m_check->raise();
    }
}

void MyListTitle::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, then the mark follows the new width.
    Pressable::resizeEvent(event);
    placeCheck();
}

void MyListTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // The path runs clockwise from the top edge, each corner an arc of radius r inside a 2r
    // square; a radius of 0 gives an empty arc rectangle, so that corner stays square.
    const qreal tl = m_options.topLeftRadius, tr = m_options.topRightRadius;
    const qreal bl = m_options.bottomLeftRadius, br = m_options.bottomRightRadius;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // arcTo angles are in degrees counter-clockwise from three o'clock; a negative sweep turns
    // clockwise, so the top-right corner goes from 90 to 0.
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    // currentColor gives pressedColor while the pressed flag is set; setPressed calls update, so a
    // press repaints the row.
    p.fillPath(path, currentColor());
    if (m_options.divider) {
        p.setPen(QPen(style::kLightGrey, 0.5));
        // Runs from dividerIndent to the right edge, half a pixel above the bottom so the
        // 0.5-pixel pen stays inside the widget.
        p.drawLine(QPointF(m_options.dividerIndent, r.bottom() - 0.5), QPointF(r.right(), r.bottom() - 0.5));
    }
}

} // namespace vorlink
