#pragma once
// A screen after sign-in, as content: it holds what the window's frame (shell_frame.h) shows
// while it is the shown screen -- title, back arrow, actions, bottom bar -- and announces every
// change (chromeChanged); the screen itself is its body. The side menu and the header belong to
// the window and are built once per window. It also carries the loading / empty / failed
// placeholder of list screens.
//
// A screen derives from BasePageWidgetState, builds its body once in its constructor and hands it
// over with setBody(); the other setters take effect at once (in the frame while the screen is
// shown, else when it is shown again). The action and bottom-bar widgets belong to the screen:
// the frame borrows them while the screen is shown. A refresh (a language change,
// setLoad...(fresh = true), redraw()) calls the screen's build(), which updates the screen's texts
// and flags in place; what the services hold reaches a screen through their own signals. A page
// that is not shown (one below the top of the navigator) does not refresh; it does so once when
// it is shown again.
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
class QLayout;
class QVBoxLayout;

namespace vorlink {

class ShellFrame;

// Load state of a screen's data.
enum class DL { LOADING, SUCCESS, FAILED };

class BasePageWidgetState : public QWidget {
    Q_OBJECT
public:
    explicit BasePageWidgetState(QWidget *parent = nullptr);
    ~BasePageWidgetState() override;

    // --- What a screen sets. Each setter takes effect at once.
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setShowBack(bool show);
    bool showBack() const { return m_showBack; }
    // The screen's content, below the header. The screen takes ownership; a body set before is
    // deleted.
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    // A bar 56 high along the bottom of the content panel, owned by the screen; nullptr removes
    // (deletes) it.
    void setBottomBar(QWidget *bar);
    QWidget *bottomBar() const { return m_bottomBar; }
    // Controls at the right end of the header, owned by the screen; those of an earlier call that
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

    // Calls build() to refresh the screen in place; on a page that is not shown, the refresh waits
    // until it is shown.
    void redraw();
    // How many refreshes have run (for tests).
    int redrawCount() const { return m_redraws; }

    // The route this screen was opened with (query included); set by the shell.
    QString openedRoute() const;

    // The window's side menu's entries as (route, title) in order, for what is shown now.
    QList<std::pair<QString, QString>> menuEntries() const;
    // The window's side menu (in the window's frame), or nullptr outside the console's window.
    QWidget *menuPanel() const;
    // The frame's header, title and back arrow while this screen is the one it shows; nullptr
    // while it is not.
    QWidget *header() const;
    QLabel *titleLabel() const;
    QToolButton *backButton() const;

    // For the frame: a widget it borrowed from this screen comes back.
    void takeBack(QWidget *widget);
    // For the frame: borrows `widget` into `layout`, keeping it hidden when the screen hid it.
    static void lend(QWidget *widget, QLayout *layout);

signals:
    // Title, back arrow, actions or bottom bar changed.
    void chromeChanged();

protected:
    // Updates the screen's own texts and flags in place; never recreates widgets.
    virtual void build() {}
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The frame that shows this screen now, or nullptr.
    ShellFrame *shownIn() const;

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

    // Where the actions and the bottom bar wait, hidden, while the frame does not show them.
    QWidget *m_parked = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QLabel *m_loadWidget = nullptr;

    int m_redraws = 0;
    bool m_redrawing = false;
    bool m_dirty = false;
};

} // namespace vorlink
