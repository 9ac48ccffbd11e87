#pragma once
// What the account screens share: the frame of the screens that open before sign-in (a white
// page with its own app bar, back arrow and centred title, over a centred scrollable column 640
// wide), the rows of a small blue icon before a field, and the console's e-mail field.
// Thread: UI thread.

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace vorlink {

class MyAppBar;
class MyTextField;

class AccountPlainPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 640;

    explicit AccountPlainPage(QWidget *parent = nullptr);

    MyAppBar *appBar() const { return m_appBar; }
    QWidget *columnWidget() const { return m_columnWidget; }
    QVBoxLayout *column() const { return m_column; }

    // Closes the screen (the back arrow, or a finished task): back one screen.
    static void close();

protected:
    // The screen's texts in the present language; runs on every language change.
    virtual void retranslate() {}
    void changeEvent(QEvent *event) override;

private:
    MyAppBar *m_appBar;
    QWidget *m_columnWidget;
    QVBoxLayout *m_column;
};

// A small blue icon before `field`, as a row of the column.
QHBoxLayout *iconRow(QWidget *parent, const QString &icon, QWidget *field);

// The e-mail field of the account screens: at most 32 characters, counted against 32, with a
// clear button; it admits what the e-mail input rule of the control kit admits.
MyTextField *accountEmailField(QWidget *parent);
// A password field with the same limits, shown as dots; as wide as given, else it takes the free
// space of its row.
MyTextField *accountPasswordField(QWidget *parent, int width = -1);

} // namespace vorlink
