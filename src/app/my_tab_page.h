#pragma once
// The alternative shell with three bottom tabs (route "/mytab"): management (the home), talk
// (the talk group picker) and settings. The three screens stay alive together; the selected one
// is shown, in the window's frame like any screen, and the tab bar runs along the window's foot
// below it (the frame borrows the bar while this shell is shown). Thread: UI thread.

#include "services.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;
class QToolButton;

namespace vorlink {

class MyTabPage : public QWidget {
    Q_OBJECT
public:
    explicit MyTabPage(const Services &services, QWidget *parent = nullptr);
    ~MyTabPage() override;

    // The talk tab's screen (the talk group picker, built by src/pages); until one is set the
    // tab shows the error screen.
    static void setPocTabBuilder(std::function<QWidget *()> builder);

    int currentIndex() const;
    void setCurrentIndex(int index);
    QWidget *tabScreen(int index) const;
    QToolButton *tabButton(int index) const;
    // The bar of the three tabs; the window's frame shows it while this shell is shown.
    QWidget *tabBar() const { return m_bar; }
    // Puts the tab bar back below the tabs' screens (the frame no longer shows it).
    void restoreTabBar();

signals:
    // Another tab was selected.
    void currentChanged(int index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void updateTabs();

    QStackedWidget *m_stack;
    QPointer<QWidget> m_bar;
    QToolButton *m_tabs[3];
};

} // namespace vorlink
