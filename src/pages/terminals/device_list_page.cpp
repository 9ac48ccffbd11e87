/*
 * Builds the terminal list screen as a view over DeviceListState. The state's model feeds a
 * DeviceFilterProxy, which the list view paints through DeviceListDelegate, so every view index
 * must go through sourceRow before it reaches the state or the model. Clicks, Enter and Space all
 * end in activateRow, tapRow or toggleBroadcast, chosen by selMode and the editing flag. Load,
 * paging, row removal and editing changes all land in refreshView, which shows or hides the
 * placeholder, the list and the Next Page button. Translated texts are set in build, which the
 * editing toggle runs again, and the first page is requested through delayRun rather than inside
 * the constructor.
 */
#include "device_list_page.h"

#include "clock.h"
#include "delay_run.h"
#include "dialogs.h"
#include "my_button.h"
#include "pickers.h"
#include "styling.h"
#include "terminals.h"
#include "toast.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorlink {

// A missing parameter takes its default (selMode false, selAll2Back true, selOne false), and uids
// stays empty unless the route argument converts to QList<int>.
DeviceListOptions DeviceListPage::optionsFrom(const RouteSettings &route)
{
    DeviceListOptions o;
    o.selMode = route.boolParam(QStringLiteral("selMode"), false);
    o.selAll2Back = route.boolParam(QStringLiteral("selAll2Back"), true);
    o.selOne = route.boolParam(QStringLiteral("selOne"), false);
    if (route.argument.canConvert<QList<int>>())
        o.uids = route.argument.value<QList<int>>();
    return o;
}

DeviceListPage::DeviceListPage(const RouteSettings &route, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_account(services.account)
    , m_state(new DeviceListState(services.api, optionsFrom(route), this))
    , m_proxy(new DeviceFilterProxy(this))
    , m_delegate(new DeviceListDelegate(this))
{
    setObjectName(QStringLiteral("DeviceListPage"));
    const DeviceListOptions &o = m_state->options();
    // The view shows proxy rows, which differ from model rows as soon as the filter hides any, so
    // a view row number must never index the model directly.
    m_proxy->setSourceModel(m_state->model());
    // Browse mode can later switch to EditPermissions through editingChanged.
    m_delegate->setMode(o.selMode ? DeviceListDelegate::Mode::Select : DeviceListDelegate::Mode::Browse);
    m_delegate->setShowAi(m_account->isChineseAccount());

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("deviceListBody"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);

    m_filter = new QLineEdit(body);
    m_filter->setObjectName(QStringLiteral("deviceFilter"));
    m_filter->setClearButtonEnabled(true);
    // Both the filter field and the list are watched so that eventFilter can move focus with Down
    // and handle Enter and Space in the list.
    m_filter->installEventFilter(this);
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_proxy->setFilterText(text);
        // refreshView counts the model's rows, not the proxy's, so a filter that hides every row
        // leaves the list shown but empty.
        refreshView();
    });
    col->addWidget(m_filter);

    if (o.selMode) {
        auto *header = new QWidget(body);
        header->setObjectName(QStringLiteral("selectHeader"));
        header->setFixedHeight(34);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        // With selOne only one tick is allowed, so no Select All button is made and m_selectAll
        // stays null.
        if (!o.selOne) {
            //% "Select All"
            MyButton *all = styling::getStyleButton1(qtTrId("selall"), [this] {
                // With selAll2Back the state returns a valid marker and the screen closes with it;
                // otherwise the rows are ticked in place, the result is invalid and the screen
                // stays.
                const QVariant result = m_state->selectAll();
                if (result.isValid())
                    finish(result);
            });
            all->setObjectName(QStringLiteral("selectAll"));
            m_selectAll = all;
            row->addWidget(all);
        }
        row->addStretch(1);
        col->addWidget(header);
    }

    col->addWidget(loadWidget());

    m_list = new QListView(body);
    m_list->setObjectName(QStringLiteral("deviceList"));
    m_list->setModel(m_proxy);
    m_list->setItemDelegate(m_delegate);
    // Every row is laid out at the first row's height.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view's own selection is off; ticks are held by the model and changed only through
    // tapRow.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->installEventFilter(this);
    // The clicked index belongs to the proxy; sourceRow maps it to a model row, or -1.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { activateRow(sourceRow(index)); });
    connect(m_delegate, &DeviceListDelegate::broadcastClicked, this,
            [this](const QModelIndex &index) { m_state->toggleBroadcast(sourceRow(index)); });
    col->addWidget(m_list, 1);

    MyButtonOptions next;
    next.color = Qt::white;
    next.titleColor = QColor(0x21, 0x96, 0xF3);
    next.height = 40;
    m_nextPage = new MyButton(next, body);
    m_nextPage->setObjectName(QStringLiteral("nextPage"));
    // The state ignores this when no page is left, and loadPage refuses while an earlier request
    // is still running.
    connect(m_nextPage, &QAbstractButton::clicked, this, [this] { m_state->nextPage(); });
    col->addWidget(m_nextPage);
    setShowBack(true);
    setBody(body);

    auto *exportButton = new QToolButton;
    exportButton->setObjectName(QStringLiteral("exportCsv"));
    exportButton->setAutoRaise(true);
    exportButton->setCursor(Qt::PointingHandCursor);
    connect(exportButton, &QToolButton::clicked, this, &DeviceListPage::exportCsv);
    m_export = exportButton;
    setActions({exportButton});

    // The bottom bar holds OK in selection mode, or the permissions button in browse mode for a
    // user id above 0; with neither, no bottom bar is set.
    if (o.selMode) {
        //% "OK"
        m_ok = new MyButton(MyButtonOptions{.title = qtTrId("ok"), .height = 40});
        m_ok->setObjectName(QStringLiteral("ok"));
        // okResult is invalid when nothing is ticked, and the screen is popped with it all the
        // same.
        connect(m_ok, &QAbstractButton::clicked, this, [this] { finish(m_state->okResult()); });
    } else if (m_account->userId() > 0) {
        m_edit = new MyButton(MyButtonOptions{.height = 40});
        m_edit->setObjectName(QStringLiteral("editPermissions"));
        // The toggle emits editingChanged, whose handler switches the delegate mode and runs build
        // again to retitle this button.
        connect(m_edit, &QAbstractButton::clicked, this, [this] { m_state->setEditing(!m_state->isEditing()); });
    }
    // m_ok and m_edit come from exclusive branches, so at most one of them is placed.
    if (QWidget *button = m_ok ? static_cast<QWidget *>(m_ok) : m_edit) {
        auto *bar = new QWidget;
        bar->setObjectName(QStringLiteral("deviceListBar"));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 8, 16, 8);
        row->addWidget(button);
        setBottomBar(bar);
    }

    connect(m_state, &DeviceListState::loadChanged, this, &DeviceListPage::refreshView);
    connect(m_state, &DeviceListState::pagingChanged, this, &DeviceListPage::refreshView);
    // Deleting a terminal from the detail screen removes a row without any state signal, and may
    // leave the list empty, so removal refreshes too.
    connect(m_state->model(), &QAbstractItemModel::rowsRemoved, this, &DeviceListPage::refreshView);
    connect(m_state, &DeviceListState::editingChanged, this, [this] {
        m_delegate->setMode(m_state->isEditing() ? DeviceListDelegate::Mode::EditPermissions : DeviceListDelegate::Mode::Browse);
        m_list->viewport()->update();
        build();
    });
    // Renames reported by the terminals service reach the first loaded row with that uid.
    connect(services.terminals, &Terminals::renamed, m_state, &DeviceListState::renameTerminal);
    // The state starts as Loading, so the placeholder shows until this first page answers.
    delayRun(this, [this] { m_state->loadPage(0); });
}

int DeviceListPage::sourceRow(const QModelIndex &viewIndex) const
{
    // An invalid index gives -1, which activateRow, tapRow and toggleBroadcast all reject by their
    // range checks.
    if (!viewIndex.isValid())
        return -1;
    return m_proxy->mapToSource(viewIndex).row();
}

void DeviceListPage::activateRow(int row)
{
    if (row < 0 || row >= model()->rowCount())
        return;
    // While editing, a tap on a row does nothing; the broadcast permission is switched only
    // through the delegate's broadcastClicked.
    if (m_state->options().selMode)
        m_state->tapRow(row);
    else if (!m_state->isEditing())
        openDetail(row);
}

QCoro::Task<void> DeviceListPage::openDetail(int row)
{
    Navigator *nav = Navigator::current();
    if (!nav)
        co_return;
    // The page can be destroyed while the detail screen is open, so it is checked again after the
    // await before m_state is touched.
    QPointer<DeviceListPage> self(this);
    const QString iccid = model()->at(row).iccid;
    RouteParams params;
    params.append({QStringLiteral("iccid"), iccid});
    const QString route = routeName(QStringLiteral("/devdetail"), params);
    // The detail screen's result is passed on to applyDetailResult, which removes or renames the
    // row.
    const QVariant result = co_await nav->push(route);
    if (!self)
        co_return;
    m_state->applyDetailResult(result);
}

void DeviceListPage::finish(const QVariant &result)
{
    if (Navigator *nav = Navigator::current())
        nav->pop(result);
}

bool DeviceListPage::exportCsvTo(const QString &path)
{
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so an open, write or commit failure leaves any
    // earlier file untouched; all three show the same toast. All loaded rows are written, whatever
    // the filter hides.
    if (!file.open(QIODevice::WriteOnly) || file.write(devicesToCsv(model()->devices())) < 0 || !file.commit()) {
        //% "Cannot write %1"
        Toast::show(qtTrId("dev_csv_failed").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    //% "Saved as %1"
    Toast::show(qtTrId("dev_csv_saved").arg(QDir::toNativeSeparators(path)));
    return true;
}

void DeviceListPage::exportCsv()
{
    SaveDialogOptions options;
    //% "Export CSV"
    options.title = qtTrId("dev_export_csv");
    options.fileName = QStringLiteral("devices.csv");
    options.nameFilter = QStringLiteral("CSV (*.csv)");
    options.defaultSuffix = QStringLiteral("csv");
    options.objectName = QStringLiteral("exportCsvDialog");
    // The rows are taken when the user has chosen the file, so pages loaded meanwhile count too.
    Dialogs::openSaveDialog(this, options, [this](const QString &path) { exportCsvTo(path); });
}

// Example: pageIdx 0 of pageCount 3 with rows loaded shows the list and Next Page; at pageIdx 2
// morePages is false and the button hides.
void showDeviceListLoad(BasePageWidgetState &page, const DeviceListState &state, int rows, QWidget *list,
                        QWidget *nextPage)
{
    using Load = DeviceListState::Load;
    switch (state.load()) {
    case Load::Loading:
        page.setLoading();
        break;
    case Load::Success:
        page.setLoadSucess();
        break;
    case Load::Failed:
        page.setLoadFailed();
        break;
    }
    page.updateLoadWidget(rows);
    // loadPage never sets Loading again, so the list stays shown while a later page loads, while a
    // failed later page sets Failed and hides the rows already loaded.
    const bool shown = state.load() == Load::Success && rows > 0;
    list->setVisible(shown);
    nextPage->setVisible(shown && state.morePages());
}

void DeviceListPage::refreshView()
{
    showDeviceListLoad(*this, *m_state, model()->rowCount(), m_list, m_nextPage);
    // Select All is enabled only after a successful load.
    if (m_selectAll)
        m_selectAll->setEnabled(m_state->load() == DeviceListState::Load::Success);
}

void DeviceListPage::build()
{
    //% "Devices"
    setTitle(qtTrId("device_list"));
    //% "Filter by name or IMEI"
    m_filter->setPlaceholderText(qtTrId("dev_filter"));
    m_export->setText(qtTrId("dev_export_csv"));
    //% "Next Page"
    m_nextPage->setTitle(qtTrId("next_page"));
    if (auto *all = qobject_cast<MyButton *>(m_selectAll))
        all->setTitle(qtTrId("selall"));
    if (m_ok)
        m_ok->setTitle(qtTrId("ok"));
    if (m_edit)
        //% "Edit device permissions"
        m_edit->setTitle(m_state->isEditing() ? qtTrId("ok") : qtTrId("editprivil"));
    // The date is taken on every build; the model only changes rows when it differs, so the
    // new-terminal mark follows a change of day.
    model()->setToday(clock::getNow());
    refreshView();
}

bool DeviceListPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are handled here; everything else goes to the base class.
    if (event->type() != QEvent::KeyPress)
        return BasePageWidgetState::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Down in the filter enters the list and picks the first visible row if none is current; with
    // no visible rows the key is left to the base class.
    if (watched == m_filter && key->key() == Qt::Key_Down && m_proxy->rowCount() > 0) {
        m_list->setFocus();
        if (!m_list->currentIndex().isValid())
            m_list->setCurrentIndex(m_proxy->index(0, 0));
        return true;
    }
    if (watched == m_list) {
        // With no current row this is -1, which activateRow, tapRow and toggleBroadcast ignore.
        const int row = sourceRow(m_list->currentIndex());
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            activateRow(row);
            return true;
        // Space ticks in selection mode, switches broadcast while editing, and in plain browse
        // mode does nothing but is still consumed.
        case Qt::Key_Space:
            if (m_state->options().selMode)
                m_state->tapRow(row);
            else if (m_state->isEditing())
                m_state->toggleBroadcast(row);
            return true;
        default:
            break;
        }
    }
    return BasePageWidgetState::eventFilter(watched, event);
}

} // namespace vorlink
