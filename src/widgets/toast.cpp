/*
 * Keeps one toast at a time. show removes the current box, builds a ToastBox as a child of the
 * registered host's overlay, raises it and tracks it in g_toast, a QPointer that turns null once
 * the box is destroyed. A single-shot timer owned by the box deletes the box after the duration.
 * The box filters the overlay's resize events to re-centre itself in the part of the overlay right
 * of the window offset.
 */
#include "toast.h"

#include "navigation.h"
#include "plain_label.h"
#include "progress_indicator.h"
#include "rounded_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace vorlink {

namespace {

constexpr int kSideClearance = 24;
constexpr int kMinWidth = 120;
constexpr int kMaxLines = 10;

class ToastBox : public RoundedPanel {
public:
    ToastBox(const QString &message, double windowOffset, QWidget *overlay)
        : RoundedPanel(8, QColor::fromRgba(0xFF757575), overlay), m_message(message), m_offset(int(windowOffset))
    {
        setObjectName(QStringLiteral("toast"));
        // Clicks pass through the toast to the screen underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        row->addWidget(new ProgressIndicator(Qt::white, 8, this), 0, Qt::AlignVCenter);
        m_label = new PlainLabel(this);
        m_label->setObjectName(QStringLiteral("message"));
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
        QFont f = m_label->font();
        f.setPointSizeF(12);
        m_label->setFont(f);
        QPalette pal = m_label->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 255, 255, 178));
        m_label->setPalette(pal);
        row->addWidget(m_label, 1);
        overlay->installEventFilter(this);
        place();
    }

    QString message() const { return m_message; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            place();
        return RoundedPanel::eventFilter(watched, event);
    }

private:
    void place()
    {
        const QWidget *overlay = parentWidget();
        // The offset is clamped to the overlay's width, so a narrow window gives an empty area,
        // never a negative one.
        const QRect area = overlay->rect().adjusted(qBound(0, m_offset, overlay->width()), 0, 0, 0);
        // For example, an overlay 1000 wide with offset 260 gives 740 - 48 = 692; the result is
        // never under 120.
        const int maxWidth = qMax(kMinWidth, area.width() - 2 * kSideClearance);
        const QFontMetrics fm(m_label->font());
        // At most ten lines, the rest cut with an ellipsis.
        const int textRoom = maxWidth - 32 - 12 - 18;
        QString text = m_message;
        const QRect needed = fm.boundingRect(QRect(0, 0, textRoom, 100000), Qt::TextWordWrap, text);
        if (needed.height() > kMaxLines * fm.lineSpacing()) {
            // Chops about a twentieth of the text each pass (at least one character) until the
            // text plus an ellipsis fits in ten lines, which keeps the number of measurements
            // small for long messages.
            while (!text.isEmpty()
                   && fm.boundingRect(QRect(0, 0, textRoom, 100000), Qt::TextWordWrap, text + QChar(0x2026)).height()
                          > kMaxLines * fm.lineSpacing())
                text.chop(qMax<qsizetype>(1, text.size() / 20));
            text += QChar(0x2026);
        }
        m_label->setText(text);
        // A short message gets a label as wide as its one line plus 2, and a longer one gets the
        // full text room; the whole message is measured, not the cut text.
        const int textWidth = qMin(textRoom, fm.horizontalAdvance(m_message) + 2);
        m_label->setFixedWidth(qMax(1, textWidth));
        setMinimumWidth(kMinWidth);
        adjustSize();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }

    QString m_message;
    int m_offset;
    QLabel *m_label = nullptr;
};

QPointer<ToastBox> g_toast;

} // namespace

NavigationHost *Toast::navigatorKey()
{
    return NavigationHost::current();
}

void Toast::show(const QString &message, double duration, double windowOffset)
{
    // Removing the old toast comes first, so even an early return for a missing overlay leaves no
    // toast on screen.
    hide();
    NavigationHost *host = NavigationHost::current();
    QWidget *overlay = host ? host->overlay() : nullptr;
    if (!overlay)
        return;
    auto *box = new ToastBox(message, windowOffset, overlay);
    // The timer belongs to the box: removing the box cancels it.
    auto *timer = new QTimer(box);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, box, [box] {
        // g_toast is cleared only if no newer toast has replaced this one.
        if (g_toast == box)
            g_toast = nullptr;
        box->deleteLater();
    });
    // The duration is in seconds, so 2.0 gives 2000 ms.
    timer->start(int(duration * 1000));
    box->show();
    box->raise();
    g_toast = box;
}

void Toast::hide()
{
    if (g_toast) {
        g_toast->hide();
        // The box is hidden at once and deleted when control returns to the event loop; its timer,
        // a child of the box, goes with it.
        g_toast->deleteLater();
    }
    g_toast = nullptr;
}

QWidget *Toast::current()
{
    return g_toast;
}

QString Toast::currentMessage()
{
    return g_toast ? g_toast->message() : QString();
}

} // namespace vorlink
