#pragma once
// MyPocPage, the talk group picker (the talk tab of MyTabPage): the account's talk groups under a
// collapsing "Poc" header; tapping one opens the talk screen for it. The last group opened is
// remembered in the settings ("last_poc_gid", "last_poc_gname") and offered again in a bar at the
// bottom, even after a restart and even when the group is no longer in the account's list.
// Thread: UI thread.

#include "base_page.h"
#include "records.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QListView;

namespace vorlink {

class GroupListModel;

class MyClickable;

// The collapsing header: 120 pixels high when the list is at the top, 56 once it has scrolled
// 64 pixels; the large title fades out and the bar title fades in over the first 100 pixels.
class CollapsingTitle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpanded = 120;
    static constexpr int kCollapsed = 56;

    explicit CollapsingTitle(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setScrollOffset(int offset);
    int scrollOffset() const { return m_offset; }
    double largeTitleOpacity() const;
    double barTitleOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    int m_offset = 0;
};

class MyPocPage : public BasePageWidgetState {
    Q_OBJECT
public:
    // `groups` outlives the screen.
    explicit MyPocPage(GroupListModel *groups, QWidget *parent = nullptr);

    int lastGid = 0;
    QString lastGname;

    // Opens the talk screen for a group: true when it was opened. Without the microphone
    // permission it shows a toast and changes nothing.
    QCoro::Task<bool> toPoc(int gid, QString gname, std::optional<QList<GROUP>> groups = std::nullopt);
    // Reads the last group from the settings and redraws (runs once on opening).
    QCoro::Task<void> loadLastGroup();
    bool isLoaded() const { return m_loaded; }

    // Shows the shared group list: a reload or a rename shows at once.
    QListView *list() const { return m_list; }
    CollapsingTitle *header() const { return m_header; }
    // The last-group bar; hidden while lastGid is 0.
    QWidget *lastGroupBar() const;
    QString lastGroupText() const;

protected:
    void build() override;

private:
    GroupListModel *const m_groups;
    QPointer<QWidget> m_body;
    CollapsingTitle *m_header = nullptr;
    QListView *m_list = nullptr;
    MyClickable *m_lastBar = nullptr;
    QLabel *m_lastLabel = nullptr;
    bool m_loaded = false;
};

} // namespace vorlink
