/*
 * Runs the password-reset request screen: an e-mail row and a submit button over AccountPlainPage.
 * Pressing Enter in the field and clicking the button both hand the field's text to
 * ForgetPwdState::submit. The page then only reacts to the state's signals: refusals and failures
 * become toasts, and a sent request opens a confirmation dialog, after which the screen closes.
 */
#include "forget_pwd_page.h"

#include "account_logic.h"
#include "dialogs.h"
#include "my_button.h"
#include "my_check_box.h"
#include "my_text_field.h"
#include "toast.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vorlink {

ForgetPwdPage::ForgetPwdPage(const Services &services, QWidget *parent)
    : AccountPlainPage(parent)
    , m_state(new ForgetPwdState(services.api, this))
{
    setObjectName(QStringLiteral("ForgetPwdPage"));
    QWidget *col = columnWidget();
    m_email = accountEmailField(col);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setOnSubmitted([this](const QString &) { m_state->submit(m_email->text()); });
    column()->addLayout(iconRow(col, QStringLiteral("images/about.png"), m_email));
    m_submit = new MyButton({.height = 44}, col);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    column()->addWidget(m_submit);
    column()->addStretch(1);

    connect(m_submit, &QAbstractButton::clicked, this, [this] { m_state->submit(m_email->text()); });
    // A refusal shows its message without hiding anything first; a failure hides the toast already
    // on screen before showing its own.
    connect(m_state, &ForgetPwdState::refused, this, [](const QString &message) {
        Toast::show(message, Toast::kDefaultSeconds, 0.0);
    });
    connect(m_state, &ForgetPwdState::sent, this, [this] {
        Toast::hide();
        confirmSent();
    });
    connect(m_state, &ForgetPwdState::failed, this, [](const QString &message) {
        Toast::hide();
        Toast::show(message, Toast::kDefaultSeconds, 0.0);
    });

    retranslate();
    m_email->lineEdit()->setFocus();
}

void ForgetPwdPage::retranslate()
{
    //% "Reset Password"
    appBar()->setTitle(qtTrId("reset_pwd"));
    //% "Email"
    m_email->lineEdit()->setPlaceholderText(qtTrId("email"));
    //% "Submit"
    m_submit->setTitle(qtTrId("submit"));
}

QCoro::Task<void> ForgetPwdPage::confirmSent()
{
    // The dialog waits for the user, and the page may be destroyed meanwhile; this guard stops
    // close() from popping whatever screen is current by then.
    QPointer<ForgetPwdPage> self(this);
    ConfirmDialogOptions options;
    options.barrierDismissible = false;
    //% "OK"
    options.okText = qtTrId("ok");
    options.showCancelButton = false;
    //% "Email send succeed. Pls check your email and activate new password."
    co_await Dialogs::showConfirmDialog(this, qtTrId("check_email"), 1, options);
    if (self)
        close();
}

} // namespace vorlink
