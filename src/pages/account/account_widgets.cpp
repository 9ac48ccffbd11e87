/*
 * Builds the shared frame of the account screens and their field helpers. AccountPlainPage stacks
 * an app bar over a scroll area whose page centres a fixed-width column between two equal
 * stretches. Subclasses add their rows to column() and set their texts in retranslate(), which
 * changeEvent runs again on each language change. iconRow and the two field factories supply the
 * rows and MyTextField settings those screens put into the column.
 */
#include "account_widgets.h"

#include "assets.h"
#include "my_check_box.h"
#include "my_text_field.h"
#include "navigator.h"
#include "plain_label.h"
#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorlink {

AccountPlainPage::AccountPlainPage(QWidget *parent) : QWidget(parent)
{
    // Without auto-fill the white Window colour would not be painted behind the page.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_appBar = new MyAppBar(QString(), this);
    m_appBar->setObjectName(QStringLiteral("appBar"));
    // The back arrow pops the navigator one screen; close() is static, so the lambda needs no
    // capture.
    connect(m_appBar, &MyAppBar::backRequested, this, [] { close(); });
    outer->addWidget(m_appBar);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the inner page takes the viewport's width and the stretches can centre the
    // column; the area scrolls only once the column is taller than the viewport.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, 1);
    auto *page = new QWidget;
    scroll->setWidget(page);
    auto *centre = new QHBoxLayout(page);
    m_columnWidget = new QWidget(page);
    m_columnWidget->setFixedWidth(kColumnWidth);
    // Equal stretches on both sides centre the 640-wide column, e.g. a 1000-wide viewport leaves
    // 180 on each side.
    centre->addStretch(1);
    centre->addWidget(m_columnWidget);
    centre->addStretch(1);
    m_column = new QVBoxLayout(m_columnWidget);
    m_column->setContentsMargins(0, 40, 0, 40);
    m_column->setSpacing(20);
}

void AccountPlainPage::close()
{
    if (Navigator *nav = Navigator::current())
        nav->pop();
}

void AccountPlainPage::changeEvent(QEvent *event)
{
    // The texts are rebuilt before the base handler sees the event.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

QHBoxLayout *iconRow(QWidget *parent, const QString &icon, QWidget *field)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *image = new PlainLabel(parent);
    // The 20x20 icon is tinted in the primary colour and rendered at the parent's device pixel
    // ratio so it stays sharp on high-density screens; with the spacing of 12, the field starts 32
    // from the row's left edge.
    image->setPixmap(assetPixmap(icon, QSize(20, 20), theme::primary, parent->devicePixelRatioF()));
    row->addWidget(image);
    // Stretch 1 gives the field all the width the icon leaves.
    row->addWidget(field, 1);
    return row;
}

MyTextField *accountEmailField(QWidget *parent)
{
    return new MyTextField({.width = MyTextField::kInfiniteWidth,
                            .maxLength = 32,
                            .isEmailFormat = true,
                            .limitedChineseWordsLength = 16,
                            .showCountTip = true,
                            .hasClear = true},
                           parent);
}

MyTextField *accountPasswordField(QWidget *parent, int width)
{
    return new MyTextField({.width = width,
                            .maxLength = 32,
                            .isNumbericAlphaFormat = true,
                            .limitedChineseWordsLength = 16,
                            .showCountTip = true,
                            .hasClear = true,
                            .obscureText = true},
                           parent);
}

} // namespace vorlink
