#pragma once
// The alternative shell with three bottom tabs (route "/mytab"): management (the home), talk
// (the talk group picker) and settings. The three screens stay alive together; the selected one
// is shown. Thread: UI thread.

#include "services.h"

#include <QWidget>

#include <functional>

class QStackedWidget;
class QToolButton;

namespace vorlink {

class MyTabPage : public QWidget {
    Q_OBJECT
public:
    explicit MyTabPage(const Services &services, QWidget *parent = nullptr);

    // The talk tab's screen (the talk group picker, built by src/pages); until one is set the
    // tab shows the error screen.
    static void setPocTabBuilder(std::function<QWidget *()> builder);

    int currentIndex() const;
    void setCurrentIndex(int index);
    QWidget *tabScreen(int index) const;
    QToolButton *tabButton(int index) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void updateTabs();

    QStackedWidget *m_stack;
    QToolButton *m_tabs[3];
};

} // namespace vorlink
