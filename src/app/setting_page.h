#pragma once
// The settings screen (route "/setting"): change the password, the account's display name and
// the language, the privacy policy, the version, and signing out. Thread: UI thread.

#include "base_page.h"
#include "services.h"

class QLabel;

namespace vorlink {

class MyButton;

class SettingPage : public BasePageWidgetState {
    Q_OBJECT
public:
    explicit SettingPage(const Services &services, QWidget *parent = nullptr);

    // The address of the privacy policy page.
    static QUrl privacyPolicyUrl();

    // Asks for a new display name and sends it.
    QCoro::Task<void> _modifyAccountName();
    // Runs the language switch.
    QCoro::Task<void> _onSwitchLang();
    // Signs out: clears the account and leaves only the sign-in screen.
    void _logout();

    QWidget *row(const QString &key) const;
    QLabel *rowValue(const QString &key) const;
    MyButton *logoutButton() const { return m_logout; }

protected:
    void build() override;

private:
    struct Row {
        QString key;
        QWidget *widget = nullptr;
        QLabel *title = nullptr;
        QLabel *value = nullptr;
    };
    // The name, language and version shown beside their rows.
    void updateValues();
    Row makeRow(const QString &key, const QString &icon, bool arrow, std::function<void()> action);

    const Services m_services;
    QWidget *m_body;
    QList<Row> m_rows;
    MyButton *m_logout;
    bool m_busy = false;
};

} // namespace vorlink
