/*
 * Hand-draws three small controls: a check box on Pressable, a hairline divider, and a blue app
 * bar with a back arrow and a centred white title. The check box turns Pressable's tapped signal
 * into either a caller's handler or a toggle of its own state, and setChecked is the one place
 * that changes that state and emits checkedChanged.
 */
#include "my_check_box.h"

#include "control_style.h"
#include "plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace vorlink {

namespace {
// Shared by sizeHint and paintEvent, so the title is drawn where the hint measured it.
constexpr int kBox = 14;
constexpr int kGap = 6;
} // namespace

MyCheckBox::MyCheckBox(const QString &title, bool checked, QWidget *parent) : Pressable(parent), m_title(title), m_checked(checked)
{
    setCursor(Qt::PointingHandCursor);
    setTitleSize(12);
    // With a handler set, a tap does not toggle; the handler decides whether to call setChecked.
    connect(this, &Pressable::tapped, this, [this] {
        if (m_handler)
            m_handler();
        else
            setChecked(!m_checked);
    });
}

void MyCheckBox::setChecked(bool checked)
{
    // Setting the same value returns early, so checkedChanged fires only on a real change.
    if (m_checked == checked)
        return;
    m_checked = checked;
    update();
    Q_EMIT checkedChanged(checked);
}

void MyCheckBox::setTitle(const QString &title)
{
    m_title = title;
    updateGeometry();
    update();
}

void MyCheckBox::setTitleSize(qreal pointSize)
{
    QFont f = font();
    f.setPointSizeF(pointSize);
    setFont(f);
    updateGeometry();
}

QSize MyCheckBox::sizeHint() const
{
    const QFontMetrics fm(font());
    // A 50-pixel title gives 14 + 6 + 50 + 4 = 74 wide; a 15-pixel font height gives max(14, 15) +
    // 6 = 21 high.
    return QSize(kBox + kGap + fm.horizontalAdvance(m_title) + 4, qMax(kBox, fm.height()) + 6);
}

void MyCheckBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset and 13-pixel side put the 1-pixel outline on pixel centres, so its
    // edge stays sharp.
    const QRectF box(0.5, (height() - kBox) / 2.0 + 0.5, kBox - 1, kBox - 1);
    p.setPen(QPen(style::kGrey, 1));
    p.setBrush(QColor(0xF5, 0xF5, 0xF5));
    p.drawRoundedRect(box, 2, 2);
    if (m_checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(style::kBlue);
        // The tick is an 8 x 8 blue square centred in the box.
        p.drawRect(QRectF(box.center().x() - 4, box.center().y() - 4, 8, 8));
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(kBox + kGap, 0, width() - kBox - kGap, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

MyDivider::MyDivider(int indent, int endIndent, QWidget *parent) : QWidget(parent), m_indent(indent), m_endIndent(endIndent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MyDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(style::kLightGrey, 0.5));
    // At y 0.5 the hairline sits in the middle of the 1-pixel row, running from indent to width
    // minus endIndent.
    p.drawLine(QPointF(m_indent, 0.5), QPointF(width() - m_endIndent, 0.5));
}

MyAppBar::MyAppBar(const QString &title, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAutoRaise(true);
    m_back->setArrowType(Qt::LeftArrow);
    m_back->setCursor(Qt::PointingHandCursor);
    // The back button is square and 8 pixels shorter than the bar; the spacing added after the
    // title uses this width.
    m_back->setFixedSize(kHeight - 8, kHeight - 8);
    connect(m_back, &QToolButton::clicked, this, &MyAppBar::backRequested);
    m_title = new PlainLabel(title, this);
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setPointSizeF(20);
    m_title->setFont(f);
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(m_back);
    row->addWidget(m_title, 1);
    // Keeps the title centred over the whole bar.
    row->addSpacing(m_back->width());
}

void MyAppBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString MyAppBar::title() const
{
    return m_title->text();
}

void MyAppBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The whole bar is filled blue; the title's style sheet makes it white to read on this fill.
    p.fillRect(rect(), style::kBlue);
}

} // namespace vorlink
