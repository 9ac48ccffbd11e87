/*
 * Builds the screen for unknown routes: a large fixed message over a link, both centred, with the
 * leftover space taken at the bottom. Activating the link replaces the current route with "/home"
 * through whichever Navigator is current, and does nothing when there is none.
 */
#include "error_page.h"

#include "navigator.h"
#include "plain_label.h"
#include "theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vorlink {

ErrorPage::ErrorPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ErrorPage"));
    // Auto-fill together with a white Window colour paints the whole page white, whatever the
    // theme sets.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(64);
    auto *text = new PlainLabel(QStringLiteral("无效的页面"), this);
    text->setObjectName(QStringLiteral("errorText"));
    QFont f = text->font();
    f.setPixelSize(48);
    text->setFont(f);
    text->setStyleSheet(QStringLiteral("color: black;"));
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addSpacing(48);
    m_back = new QLabel(theme::linkHtml(QStringLiteral("返回"), QStringLiteral("home")), this);
    m_back->setTextFormat(Qt::RichText);
    m_back->setObjectName(QStringLiteral("backLink"));
    QFont lf = m_back->font();
    lf.setPixelSize(16);
    m_back->setFont(lf);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link's target is ignored: the handler always goes to "/home".
    connect(m_back, &QLabel::linkActivated, this, [] {
        if (Navigator *nav = Navigator::current())
            nav->replace(QStringLiteral("/home"));
    });
    layout->addWidget(m_back, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

} // namespace vorlink
