#pragma once
// The screen shown for a route name the console does not know (route "/error"). Its two texts
// are fixed and do not follow the language. Thread: UI thread.

#include <QWidget>

class QLabel;

namespace vorlink {

class ErrorPage : public QWidget {
    Q_OBJECT
public:
    explicit ErrorPage(QWidget *parent = nullptr);
    QLabel *backLink() const { return m_back; }

private:
    QLabel *m_back;
};

} // namespace vorlink
