#pragma once
// The frame of every screen after sign-in: a menu panel on the left (account area, the two card
// buttons and the entries that lead to each function) and a content panel on the right with a
// header (back arrow, title, actions), the screen's body and an optional bottom bar. It also
// carries the loading / empty / failed placeholder of list screens and follows the event bus.
//
// A screen derives from BasePageWidgetState and fills in its fields in build(), which runs on
// every redraw (the first one on the next turn of the event loop after construction, then on
// each refresh event, language change or setLoad...(fresh = true)). Widgets that must keep
// their state (text fields, lists) are created once by the screen and handed to the frame as
// `body` each time; the frame only re-parents them.
// Thread: UI thread.

#include "manager.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace vorlink {

// Load state of a screen's data.
enum class DL { LOADING, SUCCESS, FAILED };

class BasePageWidgetState : public QWidget {
    Q_OBJECT
public:
    explicit BasePageWidgetState(QWidget *parent = nullptr);
    ~BasePageWidgetState() override;

    // --- What a screen sets in build().
    DL loadState = DL::LOADING;
    std::optional<QString> loadMsg;
    bool showBack = false;
    QPointer<QWidget> body;
    QString title;
    QPointer<QWidget> bottomBar;
    QVariant backResult;
    QList<QPointer<QWidget>> actions;
    std::function<QCoro::Task<void>()> onBeforeBack;
    std::function<void(const CustomerEvent &)> onEvent;

    void setLoading(bool fresh = false, std::optional<QString> msg = std::nullopt);
    void setLoadFailed(bool fresh = false);
    void setLoadSucess(bool fresh = false);
    // The placeholder for a list screen, or nullptr when there is nothing to show. `listSize`
    // is the size of the screen's list, nullopt when it has none.
    QLabel *getLoadWidget(std::optional<qsizetype> listSize = std::nullopt) const;
    // The text getLoadWidget shows, or an empty text for none.
    QString loadText(std::optional<qsizetype> listSize = std::nullopt) const;

    // Opens "/setting" on top of this screen.
    void gotoSetting();
    // A round white button that opens "/poc".
    QWidget *getPocButton();
    // The back arrow: awaits onBeforeBack, then goes home for the screens the menu opens
    // without parameters, else back one screen with backResult.
    QCoro::Task<void> _back();

    // Rebuilds the menu and header and calls build().
    void redraw();
    int redrawCount() const { return m_redraws; }

    // The route this screen was opened with (query included); set by the shell.
    QString openedRoute() const;

    // The menu's entries as (route, title) in order, for what is shown now.
    QList<std::pair<QString, QString>> menuEntries() const;
    QWidget *menuPanel() const { return m_menu; }
    QWidget *header() const { return m_header; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QToolButton *backButton() const { return m_backButton; }

protected:
    virtual void build() {}
    void changeEvent(QEvent *event) override;

private:
    void rebuildMenu();
    void layoutContent();
    QWidget *menuEntry(const QString &icon, const QString &title, const QString &route, bool first, bool last);
    QWidget *cardButton(const QString &icon, const QString &title, const QString &route);

    QWidget *m_menu = nullptr;
    QWidget *m_menuContent = nullptr;
    QWidget *m_header = nullptr;
    QHBoxLayout *m_actionsLayout = nullptr;
    QLabel *m_titleLabel = nullptr;
    QToolButton *m_backButton = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QList<std::pair<QString, QString>> m_entries;
    int m_redraws = 0;
    bool m_redrawing = false;
};

} // namespace vorlink
