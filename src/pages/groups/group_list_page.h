#pragma once
// GroupListPage ("/grouplist"): the account's talk groups, shown straight from the shared list
// handed in, so it needs no loading placeholder and follows every reload, rename and
// tick at once. Two modes:
//   - browse (the menu's "My Groups"): a row opens the group's members ("/member"); the bottom bar
//     creates groups ("/addgroup") and, for a consumer account, verifies an invitation code and
//     opens the shared group ("/membershare");
//   - selection (the group picker of pickers.h): rows are ticked; "OK" hands back the ticked
//     groups, "Select All" the all-groups marker.
// A filter field narrows the rows by title (the circles keep each group's place in the whole
// list); Up/Down move through the rows from the field or the list, Enter acts on the row, Space
// ticks it in selection mode.
// Thread: UI thread.

#include "base_page.h"
#include "navigator.h"
#include "services.h"

#include <QCoro/QCoroTask>
#include <QStyledItemDelegate>

class QLabel;
class QListView;
class QSortFilterProxyModel;

namespace vorlink {

class MyButton;
class MyTextField;

// A row of a group list: the brown circle with the group's number, the title, a right arrow
// (when the row opens something) and the check mark of a ticked group; the first and last rows
// have rounded corners, thin lines divide the others.
class GroupRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;

    explicit GroupRowDelegate(bool showArrow, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool m_showArrow;
};

class GroupListPage : public BasePageWidgetState {
    Q_OBJECT
public:
    GroupListPage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);

    bool selMode() const { return m_selMode; }
    bool selOne() const { return m_selOne; }
    bool selAll() const { return m_selAll; }

    // A tap on the group at this row of the shared list: selection mode ticks it (alone with
    // selOne), browse mode opens its members.
    void tapGroup(int row);
    // "Select All": with selOne a message, else back with the all-groups marker.
    void tapSelectAll();
    // "OK": back with the ticked groups (an empty list when none is ticked).
    void tapOk();
    // Browse mode: the member screen of the group at this row; a new name it hands back becomes
    // the group's title, a dismissed group reloads the shared list.
    QCoro::Task<void> openMembers(int row);
    // "Create Groups": reloads the shared list when groups were created.
    QCoro::Task<void> createGroups();
    // "Verify Invitation Code": the input dialog, then the shared group's members.
    QCoro::Task<void> verifyInvitationCode();

    QListView *list() const { return m_list; }
    QSortFilterProxyModel *filtered() const { return m_filter; }
    MyTextField *filterField() const { return m_filterField; }
    MyButton *selectAllButton() const { return m_selectAll; }
    MyButton *okButton() const { return m_ok; }
    MyButton *createButton() const { return m_create; }
    MyButton *verifyButton() const { return m_verify; }
    QLabel *emptyLabel() { return loadWidget(); }

protected:
    void build() override;

private:
    const Services m_services;
    // The shared-list row of a row of the list as shown.
    int sourceRow(const QModelIndex &shown) const;
    void updateEmpty();

    bool m_selMode = false;
    bool m_selOne = false;
    bool m_selAll = true;
    QListView *m_list = nullptr;
    QSortFilterProxyModel *m_filter = nullptr;
    MyTextField *m_filterField = nullptr;
    MyButton *m_selectAll = nullptr;
    MyButton *m_ok = nullptr;
    MyButton *m_create = nullptr;
    MyButton *m_verify = nullptr;
};

} // namespace vorlink
