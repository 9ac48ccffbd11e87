#pragma once
// The password-reset screen (route "/forgetpwd", opened from the sign-in screen): asks the service
// to mail a reset link to an account; the request carries the MD5 of this computer's fingerprint.
// After the service accepted, a confirmation tells the user to look at the mail and the screen
// closes. A view over ForgetPwdState. Thread: UI thread.

#include "account_widgets.h"
#include "services.h"

#include <QCoro/QCoroTask>

namespace vorlink {

class ForgetPwdState;
class MyButton;

class ForgetPwdPage : public AccountPlainPage {
    Q_OBJECT
public:
    explicit ForgetPwdPage(const Services &services, QWidget *parent = nullptr);

    ForgetPwdState *state() const { return m_state; }
    MyTextField *emailField() const { return m_email; }
    MyButton *submitButton() const { return m_submit; }

protected:
    void retranslate() override;

private:
    QCoro::Task<void> confirmSent();

    ForgetPwdState *m_state;
    MyTextField *m_email;
    MyButton *m_submit;
};

} // namespace vorlink
