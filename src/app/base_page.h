#pragma once
// The frame of every screen after sign-in: the window's side menu on the left (built by the shell,
// see side_menu.h; the shown screen hosts it) and a content panel on the right with a header (back
// arrow, title, actions), the screen's body and an optional bottom bar. It also carries the
// loading / empty / failed placeholder of list screens.
//
// The frame is built once. A screen derives from BasePageWidgetState, builds its body once in
// its constructor and hands it over with setBody(); the other setters change the frame in place
// at once. A refresh (a language change, setLoad...(fresh = true), redraw()) calls the screen's
// build(), which updates the screen's texts and flags in place; what the services hold reaches a
// screen through their own signals. A page that is not shown (one below the top of the navigator)
// does not refresh; it does so once when it is shown again.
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

    // --- What a screen sets. Each setter updates the frame at once.
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setShowBack(bool show);
    bool showBack() const { return m_showBack; }
    // The screen's content, below the header. The frame takes ownership; a body set before is
    // deleted.
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    // A bar 56 high along the bottom of the content panel; nullptr removes (deletes) it.
    void setBottomBar(QWidget *bar);
    QWidget *bottomBar() const { return m_bottomBar; }
    // Controls at the right end of the header, owned by the frame; those of an earlier call that
    // are not in `actions` are deleted.
    void setActions(const QList<QWidget *> &actions);
    QList<QWidget *> actions() const;
    // The result handed to the screen below when the back arrow goes back one screen.
    void setBackResult(const QVariant &result) { m_backResult = result; }
    QVariant backResult() const { return m_backResult; }
    // Awaited before the back arrow goes back.
    void setOnBeforeBack(std::function<QCoro::Task<void>()> onBeforeBack) { m_onBeforeBack = std::move(onBeforeBack); }

    // --- Load state of list screens.
    DL loadState() const { return m_loadState; }
    std::optional<QString> loadMsg() const { return m_loadMsg; }
    void setLoading(bool fresh = false, std::optional<QString> msg = std::nullopt);
    void setLoadFailed(bool fresh = false);
    void setLoadSucess(bool fresh = false);
    // The text the placeholder shows for a list of `listSize` rows (nullopt for a screen without
    // a list), or an empty text for none.
    QString loadText(std::optional<qsizetype> listSize = std::nullopt) const;
    // A new placeholder label for a list screen, or nullptr when there is nothing to show.
    QLabel *getLoadWidget(std::optional<qsizetype> listSize = std::nullopt) const;
    // The frame's one placeholder label (made on first use, owned by the frame): a screen puts
    // it in its body once, where its list goes. updateLoadWidget() sets its text from
    // loadText(listSize) and hides it when there is nothing to show.
    QLabel *loadWidget();
    void updateLoadWidget(std::optional<qsizetype> listSize = std::nullopt);

    // Opens "/setting" on top of this screen.
    void gotoSetting();
    // A round white button that opens "/poc".
    QWidget *getPocButton();
    // The back arrow: awaits onBeforeBack, then goes home for the screens the menu opens
    // without parameters, else back one screen with backResult.
    QCoro::Task<void> _back();

    // Refreshes the frame's texts in place and calls build(); on a page that is not shown, the
    // refresh waits until it is shown.
    void redraw();
    // How many refreshes have run (for tests).
    int redrawCount() const { return m_redraws; }

    // The route this screen was opened with (query included); set by the shell.
    QString openedRoute() const;

    // The window's side menu's entries as (route, title) in order, for what is shown now.
    QList<std::pair<QString, QString>> menuEntries() const;
    // The window's side menu (hosted by the shown screen), or nullptr outside the console's window.
    QWidget *menuPanel() const;
    QWidget *header() const { return m_header; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QToolButton *backButton() const { return m_backButton; }

protected:
    // Updates the screen's own texts and flags in place; never recreates widgets.
    virtual void build() {}
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Takes the window's side menu into this frame.
    void hostMenu();

    // Frame state set by the screen.
    QString m_title;
    bool m_showBack = false;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_bottomBar;
    QList<QPointer<QWidget>> m_actions;
    QVariant m_backResult;
    std::function<QCoro::Task<void>()> m_onBeforeBack;
    DL m_loadState = DL::LOADING;
    std::optional<QString> m_loadMsg;

    // The frame's widgets, made once.
    QWidget *m_menuSlot = nullptr;
    QWidget *m_header = nullptr;
    QHBoxLayout *m_actionsLayout = nullptr;
    QLabel *m_titleLabel = nullptr;
    QToolButton *m_backButton = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QLabel *m_loadWidget = nullptr;

    int m_redraws = 0;
    bool m_redrawing = false;
    bool m_dirty = false;
};

} // namespace vorlink
