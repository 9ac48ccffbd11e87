#pragma once
// The sign-in screen (routes "/" and "/login"): e-mail and password, sent only as the MD5 digest
// of the password. The last successful sign-in is offered again: its e-mail, and a 16-character
// placeholder that stands for the stored digest (the password itself is never stored).
// Thread: UI thread.

#include "services.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>

class QLabel;

namespace vorlink {

class MyButton;
class MyTextField;

class LoginPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAccountType = 1;

    explicit LoginPage(const Services &services, QWidget *parent = nullptr);

    MyTextField *emailField() const { return m_email; }
    MyTextField *passwordField() const { return m_password; }
    MyButton *loginButton() const { return m_login; }
    QLabel *switchLangLink() const { return m_switchLang; }
    QLabel *forgetLink() const { return m_forget; }
    QLabel *createLink() const { return m_create; }
    // The demo account, shown on the demo's simulated service only.
    QLabel *demoHint() const { return m_demoHint; }
    // The stored digest read on opening ("" when none).
    QString savedPwd() const { return _savedPwd; }
    // The e-mail field is filled (at once, from the settings file).
    bool isLoaded() const { return m_loaded; }
    // The keychain read of the stored digest has ended (answered, found nothing or timed out).
    bool isKeychainAnswered() const { return m_keychainAnswered; }
    bool isBusy() const { return m_busy; }

    // Fills the e-mail at once and the placeholder when the keychain answers, which it asks once
    // the window has drawn the screen (run on opening).
    QCoro::Task<void> _load();
    // Signs in with what the fields hold.
    QCoro::Task<void> _login();

    // Puts {e-mail, digest, name} first in "history_accounts_1", without duplicates.
    static QCoro::Task<void> save2List(QString email, QString digest, QString name);
    // Stores a successful sign-in: 1_username, the saved-accounts list, and the digest under
    // 1_password. Runs on after the screen is gone; nothing waits for it.
    static QCoro::Task<void> remember(QString email, QString digest, QString name);

signals:
    void loaded();
    void keychainAnswered();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QCoro::Task<void> switchLanguage();
    // The keychain part of _load(), run once the screen has been drawn.
    QCoro::Task<void> readStoredDigest();

    const Services m_services;
    MyTextField *m_email;
    MyTextField *m_password;
    MyButton *m_login;
    QLabel *m_switchLang;
    QLabel *m_forget;
    QLabel *m_create;
    QLabel *m_demoHint;
    QString _savedPwd;
    bool m_loaded = false;
    bool m_keychainAnswered = false;
    bool m_passwordTouched = false; // the user edited the password field
    bool m_offerStoredDigest = true; // false when the e-mail shown is not the stored one
    bool m_busy = false;
};

} // namespace vorlink
