#pragma once
// The password change of the signed-in user (route "/resetpwd", opened from the settings
// screen): the original password, the new one and its confirmation, each new field marked
// "Valid" or "Invalid" while it is not empty. After the service accepted the change the screen
// closes with 1. A page of the main window frame; a view over ResetPwdState.
// Thread: UI thread.

#include "base_page.h"
#include "services.h"

#include <optional>

class QLabel;

namespace vorlink {

class MyButton;
class MyTextField;
class ResetPwdState;

class ResetPwdPage : public BasePageWidgetState {
    Q_OBJECT
public:
    explicit ResetPwdPage(const Services &services, QWidget *parent = nullptr);

    ResetPwdState *state() const { return m_state; }
    MyTextField *oldField() const { return m_old; }
    MyTextField *newField() const { return m_new; }
    MyTextField *confirmField() const { return m_confirm; }
    // The marks under the two new-password fields (hidden while their field is empty).
    QLabel *newMark() const { return m_newMark; }
    QLabel *confirmMark() const { return m_confirmMark; }
    MyButton *submitButton() const { return m_submit; }

protected:
    void build() override;

private:
    void showMark(QLabel *mark, std::optional<bool> valid);
    void retranslateMark(QLabel *mark);

    ResetPwdState *m_state;
    QLabel *m_oldTitle;
    QLabel *m_newTitle;
    QLabel *m_confirmTitle;
    QLabel *m_newNote;
    QLabel *m_confirmNote;
    MyTextField *m_old;
    MyTextField *m_new;
    MyTextField *m_confirm;
    QLabel *m_newMark;
    QLabel *m_confirmMark;
    MyButton *m_submit;
};

} // namespace vorlink
