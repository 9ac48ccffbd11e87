/*
 * Draws the rows of a group list and runs the group list screen. The page filters the shared
 * GroupListModel through a QSortFilterProxyModel, so every click or key maps a shown index back to
 * a shared-list row with sourceRow before tapGroup acts on it. In selection mode the ticks live in
 * the shared model through setSelected, and OK or Select All pop with a result. In browse mode a
 * row pushes the member screen and the bar pushes group creation or runs the invitation check;
 * each may rename or reload the shared list afterwards. The empty label and the list's visibility
 * follow the filtered row count through updateEmpty.
 */
#include "group_list_page.h"

#include "assets.h"
#include "dialogs.h"
#include "group_list_model.h"
#include "list_keys.h"
#include "manager.h"
#include "my_button.h"
#include "my_text_field.h"
#include "pickers.h"
#include "styling.h"
#include "theme.h"
#include "toast.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

namespace vorlink {

namespace {

constexpr int kSideMargin = 16;

// A path with only the chosen corners rounded.
QPainterPath roundedRow(const QRectF &r, bool top, bool bottom, qreal radius)
{
    QPainterPath path;
    // t rounds the two top corners and b the two bottom ones; a zero radius skips the arc, so that
    // corner stays square. The path runs clockwise from the top left: for a rect at (0,0), 100
    // wide and 52 tall, with only the top rounded at radius 10, it starts at (10,0), runs to
    // (90,0), arcs into (100,10) and goes straight down to (100,52).
    const qreal t = top ? radius : 0, b = bottom ? radius : 0;
    path.moveTo(r.left() + t, r.top());
    path.lineTo(r.right() - t, r.top());
    if (t > 0)
        path.arcTo(QRectF(r.right() - 2 * t, r.top(), 2 * t, 2 * t), 90, -90);
    path.lineTo(r.right(), r.bottom() - b);
    if (b > 0)
        path.arcTo(QRectF(r.right() - 2 * b, r.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
    path.lineTo(r.left() + b, r.bottom());
    if (b > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
    path.lineTo(r.left(), r.top() + t);
    if (t > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * t, 2 * t), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

GroupRowDelegate::GroupRowDelegate(bool showArrow, QObject *parent)
    : QStyledItemDelegate(parent),
      m_showArrow(showArrow)
{
}

QSize GroupRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row has the same fixed height whatever its text, which fits setUniformItemSizes on the
    // list; the width is whatever the view gives.
    return QSize(option.rect.width(), kRowHeight);
}

void GroupRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The row is inset 16 px on each side. First and last are judged in the model the view shows,
    // which is the filtered one, so after filtering the visible ends get the rounded corners.
    const QRectF row = QRectF(option.rect).adjusted(kSideMargin, 0, -kSideMargin, 0);
    const bool first = index.row() == 0;
    const bool last = index.row() == index.model()->rowCount() - 1;
    // This is the view's current-row highlight. It is separate from the SelectedRole tick drawn
    // further down.
    const bool current = option.state & QStyle::State_Selected;
    p->fillPath(roundedRow(row, first, last, 10), current ? theme::listRowCurrent : QColor(Qt::white));
    if (!last) {
        p->setPen(QPen(theme::divider, 0.5));
        // The divider starts 48 px in, past the number circle (12 + 24 + 12), and sits a quarter
        // pixel above the bottom, so the half-pixel line stays inside the row.
        p->drawLine(QPointF(row.left() + 48, row.bottom() - 0.25), QPointF(row.right(), row.bottom() - 0.25));
    }

    // The group's place in the whole list, in a small brown circle.
    const QRectF circle(row.left() + 12, row.center().y() - 12, 24, 24);
    p->setPen(Qt::NoPen);
    p->setBrush(theme::brown);
    p->drawEllipse(circle);
    QFont small = option.font;
    small.setPixelSize(11);
    p->setFont(small);
    p->setPen(Qt::white);
    p->drawText(circle, Qt::AlignCenter, QString::number(index.data(GroupListModel::NumberRole).toInt()));

    // right walks leftwards from the row's right edge, reserving 28 px for the arrow and 24 px for
    // the check mark; the title gets what is left.
    qreal right = row.right() - 12;
    if (m_showArrow) {
        const QPixmap arrow = assetPixmap(QStringLiteral("images/arrow_right.png"), QSize(24, 24), QColor(0, 0, 0, 97),
                                          p->device()->devicePixelRatioF());
        p->drawPixmap(QPointF(right - 24, row.center().y() - 12), arrow);
        right -= 28;
    }
    if (index.data(GroupListModel::SelectedRole).toBool()) {
        const QPixmap check = assetPixmap(QStringLiteral("images/checked.png"), QSize(16, 16), QColor(),
                                          p->device()->devicePixelRatioF());
        p->drawPixmap(QPointF(right - 16, row.center().y() - 8), check);
        right -= 24;
    }

    QFont titleFont = option.font;
    titleFont.setPixelSize(15);
    p->setFont(titleFont);
    p->setPen(theme::rowTitle);
    // Example: a row from x 16 to 416 in browse mode with a tick leaves right at 404 - 28 - 24 =
    // 352; the circle ends at 52, so the title starts at 64 and is 352 - 52 - 20 = 280 px wide.
    const QRectF text(circle.right() + 12, row.top(), right - circle.right() - 20, row.height());
    // Long titles are cut with an ellipsis to that width, so they never run under the icons.
    const QString title = QFontMetrics(titleFont).elidedText(index.data().toString(), Qt::ElideRight, int(text.width()));
    p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, title);
    p->restore();
}

GroupListPage::GroupListPage(const RouteSettings &route, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("GroupListPage"));
    // Route flags: selMode picks selection over browse, selOne limits the ticks to one group, and
    // selAll, on unless the route turns it off, offers Select All.
    m_selMode = route.boolParam(QStringLiteral("selMode"), false);
    m_selOne = route.boolParam(QStringLiteral("selOne"), false);
    m_selAll = route.boolParam(QStringLiteral("selAll"), true);
    setShowBack(true);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("groupListBody"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 12, 0, 12);
    col->setSpacing(10);

    m_filterField = ListKeys::addFilterField(col, 24, kSideMargin);
    m_filterField->setObjectName(QStringLiteral("groupFilter"));

    // Select All exists only in selection mode with selAll set; otherwise m_selectAll stays null,
    // which build() checks.
    if (m_selMode && m_selAll) {
        //% "Select All"
        m_selectAll = styling::getStyleButton1(qtTrId("selall"), [this] { tapSelectAll(); });
        m_selectAll->setObjectName(QStringLiteral("groupSelectAll"));
        auto *allRow = new QHBoxLayout;
        allRow->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
        allRow->addWidget(m_selectAll);
        allRow->addStretch(1);
        col->addLayout(allRow);
    }

    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_services.groups);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_list = new QListView(content);
    m_list->setObjectName(QStringLiteral("groupList"));
    m_list->setModel(m_filter);
    // The arrow shows only in browse mode, where a tap opens the member screen.
    m_list->setItemDelegate(new GroupRowDelegate(!m_selMode, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Clicks arrive as filtered indexes and are mapped back to shared-list rows, because tapGroup
    // and the shared model work on shared rows.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { tapGroup(sourceRow(index)); });
    col->addWidget(m_list, 1);

    // The shared list is always there: nothing loads, only "Empty" can show.
    setLoadSucess();
    col->addWidget(loadWidget(), 1);

    // Each filter change refreshes the empty state. When no row is current yet, it makes the first
    // shown row current so the keys have a row to act on.
    m_filterField->setOnChanged([this](const QString &text) {
        m_filter->setFilterFixedString(text.trimmed());
        updateEmpty();
        if (!m_list->currentIndex().isValid() && m_filter->rowCount() > 0)
            m_list->setCurrentIndex(m_filter->index(0, 0));
    });
    // The first key callback acts on the row in either mode; the second acts only in selection
    // mode.
    new ListKeys(m_filterField->lineEdit(), m_list, [this](const QModelIndex &shown) { tapGroup(sourceRow(shown)); },
                 [this](const QModelIndex &shown) {
                     if (m_selMode)
                         tapGroup(sourceRow(shown));
                 });
    // Rows entering or leaving the filter, or a reset of the shared list, refresh the empty label.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_filter, signal, this, [this] { updateEmpty(); });
    connect(m_filter, &QAbstractItemModel::modelReset, this, [this] { updateEmpty(); });
    setBody(content);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("groupListBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(kSideMargin, 6, kSideMargin, 6);
    barRow->setSpacing(12);
    // Each bar button takes an equal share of the row (stretch 1) at 40 px high; the button itself
    // is the receiver, so its connection ends with it.
    auto button = [bar, barRow](const QString &name, std::function<void()> onTap) {
        MyButtonOptions options;
        options.height = 40;
        auto *b = new MyButton(options, bar);
        b->setObjectName(name);
        QObject::connect(b, &MyButton::clicked, b, std::move(onTap));
        barRow->addWidget(b, 1);
        return b;
    };
    // Selection mode gets only OK, browse mode gets Create and Verify, so only one of these groups
    // of pointers is non-null.
    if (m_selMode) {
        m_ok = button(QStringLiteral("groupOk"), [this] { tapOk(); });
    } else {
        m_create = button(QStringLiteral("groupCreate"), [this] { createGroups(); });
        m_verify = button(QStringLiteral("groupVerifyCode"), [this] { verifyInvitationCode(); });
    }
    setBottomBar(bar);
    m_list->setFocus();
    updateEmpty();
}

int GroupListPage::sourceRow(const QModelIndex &shown) const
{
    // An invalid index gives -1, which tapGroup ignores.
    return shown.isValid() ? m_filter->mapToSource(shown).row() : -1;
}

void GroupListPage::tapGroup(int row)
{
    GroupListModel &groups = *m_services.groups;
    // Rows out of range are ignored, which covers -1 and a shared list that shrank after the index
    // was taken.
    if (row < 0 || row >= groups.size())
        return;
    if (!m_selMode) {
        openMembers(row);
        return;
    }
    // The new state is decided before the other rows are cleared. For example, with selOne and
    // only row 1 of rows 0 to 2 ticked, tapping row 1 clears rows 0 and 2 and then sets row 1 to
    // false.
    const bool tick = !groups.at(row).selected;
    if (m_selOne) {
        for (int i = 0; i < groups.size(); ++i)
            if (i != row)
                groups.setSelected(i, false);
    }
    groups.setSelected(row, tick);
}

void GroupListPage::tapSelectAll()
{
    // With selOne, Select All would break the single-tick rule, so it only shows a message and the
    // screen stays.
    if (m_selOne) {
        //% "Only one group can be selected."
        Toast::show(qtTrId("selone"));
        return;
    }
    if (Navigator *nav = Navigator::current())
        nav->pop(groupSelectAllResult());
}

void GroupListPage::tapOk()
{
    if (Navigator *nav = Navigator::current())
        nav->pop(groupPickResult(m_services.groups->selectedGroups()));
}

QCoro::Task<void> GroupListPage::openMembers(int row)
{
    GroupListModel *groups = m_services.groups;
    Navigator *nav = Navigator::current();
    if (!nav || row < 0 || row >= groups->size())
        co_return;
    // The group is copied before any await, since the shared list may reload or change while the
    // member screen is open.
    const GROUP group = groups->at(row);
    // self is checked after every await; if the page is destroyed while the member screen is up,
    // the coroutine stops without touching it.
    QPointer<GroupListPage> self(this);
    // No braced lists inside these coroutines: g++ 12 miscompiles them.
    RouteParams params;
    params.append({QStringLiteral("gid"), QString::number(group.gid)});
    params.append({QStringLiteral("gname"), group.title});
    const QVariant result = co_await nav->push(routeName(QStringLiteral("/member"), params));
    if (!self)
        co_return;
    // The member screen's back result decides what follows. A string is the group's new name,
    // applied in place by gid; an int, such as the 1 sent after a dismiss, reloads the whole list.
    // Any other result, such as a plain back, changes nothing.
    if (result.typeId() == QMetaType::QString)
        groups->rename(group.gid, result.toString());
    else if (result.typeId() == QMetaType::Int)
        co_await groups->reload();
}

QCoro::Task<void> GroupListPage::createGroups()
{
    Navigator *nav = Navigator::current();
    if (!nav)
        co_return;
    QPointer<GroupListPage> self(this);
    const QVariant result = co_await nav->push(QStringLiteral("/addgroup"));
    if (!self)
        co_return;
    // Only the integer 1 from the add-group screen leads to a reload; a plain back leaves the list
    // as it is.
    if (result.typeId() == QMetaType::Int && result.toInt() == 1)
        co_await m_services.groups->reload();
}

QCoro::Task<void> GroupListPage::verifyInvitationCode()
{
    QPointer<GroupListPage> self(this);
    InputDialogOptions options;
    // The dialog allows at most 8 characters, and a shorter code is dropped without a request, so
    // only 8-character codes reach the server.
    options.maxLength = 8;
    //% "Input Code"
    const std::optional<QString> code = co_await Dialogs::showInputDialog(this, qtTrId("input_code"), options);
    // A cancelled dialog gives no value and also ends here.
    if (!self || !code || code->size() != 8)
        co_return;
    const ApiReply<SharedGroup> answer = co_await m_services.api->verifyGroupiCode(*code);
    if (!self)
        co_return;
    // On failure the server's message is shown and the screen stays.
    if (!answer.ok()) {
        Toast::show(answer.msg);
        co_return;
    }
    const int gid = answer.value.gid;
    const QString name = answer.value.name;
    if (Navigator *nav = Navigator::current())
    {
        RouteParams params;
        params.append({QStringLiteral("gid"), QString::number(gid)});
        params.append({QStringLiteral("gname"), name});
        // The verified code goes along with the route as token, next to the shared group's id and
        // name.
        params.append({QStringLiteral("token"), *code});
        nav->open(routeName(QStringLiteral("/membershare"), params));
    }
}

// Sets every language-dependent text, skipping buttons that do not exist in the current mode; the
// Verify button is visible only when the account's isToC is true.
void GroupListPage::build()
{
    //% "Groups"
    setTitle(qtTrId("glist"));
    //% "Filter groups"
    m_filterField->lineEdit()->setPlaceholderText(qtTrId("group_filter"));
    if (m_selectAll)
        m_selectAll->setTitle(qtTrId("selall"));
    if (m_ok)
        //% "OK"
        m_ok->setTitle(qtTrId("ok"));
    if (m_create)
        //% "Create Groups"
        m_create->setTitle(qtTrId("create_group"));
    if (m_verify) {
        //% "Verify Invitation Code"
        m_verify->setTitle(qtTrId("vicode"));
        m_verify->setVisible(m_services.account->isToC());
    }
    updateEmpty();
}

void GroupListPage::updateEmpty()
{
    // The load widget gets the filtered count, so it can show Empty when the filter or the shared
    // list leaves no rows; in that case the list hides and only the label is seen.
    updateLoadWidget(m_filter->rowCount());
    m_list->setVisible(m_filter->rowCount() > 0);
}

} // namespace vorlink
