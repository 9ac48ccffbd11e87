#pragma once
// The registration screen (route "/reg", opened from the sign-in screen): e-mail, password twice,
// display name, country or region and time zone; "Sign up" sends them and, when the service
// accepts, the screen closes. A view over RegAccountState. Thread: UI thread.

#include "account_widgets.h"
#include "services.h"

#include <QCoro/QCoroTask>

class QLabel;

namespace vorlink {

class MyButton;
class MyClickable;
class RegAccountState;

class RegAccountPage : public AccountPlainPage {
    Q_OBJECT
public:
    explicit RegAccountPage(const Services &services, QWidget *parent = nullptr);

    RegAccountState *state() const { return m_state; }
    MyTextField *emailField() const { return m_email; }
    MyTextField *passwordField() const { return m_password; }
    MyTextField *password2Field() const { return m_password2; }
    MyTextField *nameField() const { return m_name; }
    MyClickable *countryBox() const { return m_countryBox; }
    QLabel *countryLabel() const { return m_countryLabel; }
    MyClickable *timeZoneBox() const { return m_timeZoneBox; }
    QLabel *timeZoneLabel() const { return m_timeZoneLabel; }
    MyButton *signUpButton() const { return m_signUp; }

    // The two wheels in their bottom sheets; each completes when its sheet closes.
    QCoro::Task<void> pickCountry();
    QCoro::Task<void> pickTimeZone();

protected:
    void retranslate() override;

private:
    void showChoices();

    RegAccountState *m_state;
    MyTextField *m_email;
    MyTextField *m_password;
    MyTextField *m_password2;
    MyTextField *m_name;
    MyClickable *m_countryBox;
    QLabel *m_countryLabel;
    MyClickable *m_timeZoneBox;
    QLabel *m_gmtLabel;
    QLabel *m_timeZoneLabel;
    QLabel *m_note;
    MyButton *m_signUp;
};

} // namespace vorlink
