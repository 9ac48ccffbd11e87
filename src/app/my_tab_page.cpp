/*
 * Builds the tabbed shell: a stack of three screens above a white bar of three checkable buttons,
 * where tab i shows stack page i and uses icon pair kTabs[i]. Every tab change goes through
 * setCurrentIndex. It switches the stack, re-syncs each button's icon and checked state, and
 * signals only a real change. The talk screen comes from a builder kept in a function-local
 * static; it is called once for each shell built.
 */
#include "my_tab_page.h"

#include "assets.h"
#include "error_page.h"
#include "my_mgr_page.h"
#include "setting_page.h"
#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// This storage is shared by every shell and stays empty until setPocTabBuilder runs.
std::function<QWidget *()> &pocTabBuilder()
{
    static std::function<QWidget *()> builder;
    return builder;
}

struct TabInfo {
    const char *selected;
    const char *unselected;
};
const TabInfo kTabs[3] = {
    {"images/service.png", "images/service2.png"},
    {"images/poc.png", "images/poc2.png"},
    {"images/setting.png", "images/setting2.png"},
};

} // namespace

void MyTabPage::setPocTabBuilder(std::function<QWidget *()> builder)
{
    pocTabBuilder() = std::move(builder);
}

MyTabPage::MyTabPage(const Services &services, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MyTabPage"));
    setProperty("darkTitleBar", true);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(new MyMgrPage(services));
    // If the builder is unset or returns null, the error screen fills the talk slot. This keeps
    // the stack indexes aligned with the buttons.
    QWidget *poc = pocTabBuilder() ? pocTabBuilder()() : nullptr;
    m_stack->addWidget(poc ? poc : new ErrorPage);
    m_stack->addWidget(new SettingPage(services));
    col->addWidget(m_stack, 1);

    auto *bar = new QWidget(this);
    m_bar = bar;
    bar->setObjectName(QStringLiteral("tabBar"));
    bar->setFixedHeight(72);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, Qt::white);
    bar->setPalette(pal);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        auto *tab = new QToolButton(bar);
        tab->setObjectName(QStringLiteral("tab%1").arg(i));
        tab->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tab->setAutoRaise(true);
        tab->setIconSize(QSize(28, 28));
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        tab->setCursor(Qt::PointingHandCursor);
        // Checked = the selected tab, its label blue; the others grey.
        tab->setCheckable(true);
        tab->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }"
                                          " QToolButton:checked { color: %2; }")
                               .arg(theme::grey.name(), theme::primary.name()));
        // A checkable button toggles itself when clicked, so clicking the selected tab would
        // uncheck it. setCurrentIndex re-checks it through updateTabs.
        connect(tab, &QToolButton::clicked, this, [this, i] { setCurrentIndex(i); });
        row->addWidget(tab, 1);
        m_tabs[i] = tab;
    }
    col->addWidget(bar);
    retranslate();
    updateTabs();
}

// m_bar is a guarded pointer, so if the bar has already gone with another parent this deletes
// null.
MyTabPage::~MyTabPage()
{
    // The bar may be lent to the window's frame: it goes with this shell all the same.
    delete m_bar;
}

void MyTabPage::restoreTabBar()
{
    // Does nothing when the bar is gone or is still this shell's child.
    if (!m_bar || m_bar->parentWidget() == this)
        return;
    // Appending to this shell's column makes the bar a child again, below the stack. show() makes
    // it visible after the move.
    layout()->addWidget(m_bar);
    m_bar->show();
}

int MyTabPage::currentIndex() const
{
    return m_stack->currentIndex();
}

void MyTabPage::setCurrentIndex(int index)
{
    // updateTabs runs even when the index is unchanged, so it undoes the toggle a click made.
    const bool changed = index != m_stack->currentIndex();
    m_stack->setCurrentIndex(index);
    updateTabs();
    if (changed)
        emit currentChanged(index);
}

QWidget *MyTabPage::tabScreen(int index) const
{
    return m_stack->widget(index);
}

QToolButton *MyTabPage::tabButton(int index) const
{
    // Indexes outside 0..2 give null.
    return (index >= 0 && index < 3) ? m_tabs[index] : nullptr;
}

void MyTabPage::retranslate()
{
    //% "Management"
    m_tabs[0]->setText(qtTrId("management"));
    //% "Poc"
    m_tabs[1]->setText(qtTrId("poc"));
    //% "Settings"
    m_tabs[2]->setText(qtTrId("setting"));
}

void MyTabPage::updateTabs()
{
    for (int i = 0; i < 3; ++i) {
        const bool selected = i == currentIndex();
        m_tabs[i]->setIcon(assetIcon(QString::fromLatin1(selected ? kTabs[i].selected : kTabs[i].unselected)));
        m_tabs[i]->setChecked(selected);
    }
}

// Only the labels depend on the language; the icons stay as they are.
void MyTabPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace vorlink
