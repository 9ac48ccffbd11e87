#pragma once
// The Settings row of "Talk at once": a title, a line saying what it does, and a box ticked while
// it is on. A tap anywhere on the row switches it and stores the choice (TalkPreferences); an open
// talk screen follows at once. Thread: UI thread.

#include "pressable.h"

class QLabel;

namespace vorlink {

class MyCheckBox;

class TalkAtOnceRow : public MyClickable {
    Q_OBJECT
public:
    explicit TalkAtOnceRow(QWidget *parent = nullptr);

    MyCheckBox *box() const { return m_box; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QLabel *m_title;
    QLabel *m_note;
    MyCheckBox *m_box;
};

} // namespace vorlink
