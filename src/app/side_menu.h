#pragma once
// The window's side menu: the account area (avatar, gear, name, user and the flag of a Chinese
// account), the two card buttons and the entries that lead to each function. The shell builds
// one per sign-in and keeps it for the window; the window's frame shows it. It follows
// the account's signals and the language in place and is never rebuilt by a screen change.
// Thread: UI thread.

#include "rounded_panel.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QLabel;

namespace vorlink {

class AccountState;

class SideMenu : public RoundedPanel {
    Q_OBJECT
public:
    static constexpr int kWidth = 250;

    explicit SideMenu(AccountState *account, QWidget *parent = nullptr);

    // The entries and card buttons shown now, as (route, title) in order.
    QList<std::pair<QString, QString>> entries() const;

    // How many menus have been built in this process (for tests).
    static int builds();

protected:
    void changeEvent(QEvent *event) override;

private:
    // One card button or entry: its text and when it is shown are asked on every update.
    struct Item {
        QString route;
        std::function<QString()> text;
        std::function<bool()> shown;
        QWidget *row = nullptr;
        QLabel *label = nullptr;
        QWidget *divider = nullptr; // the line above an entry (none for the first of a block)
        int block = -1;             // -1 for the card buttons
    };
    void build();
    void updateTexts();

    AccountState *m_account;
    QLabel *m_accountName = nullptr;
    QLabel *m_accountUser = nullptr;
    QLabel *m_flag = nullptr;
    QList<Item> m_items;
};

} // namespace vorlink
