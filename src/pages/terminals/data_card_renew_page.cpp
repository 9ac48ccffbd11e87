/*
 * Builds the card-renewal screen: a notice, the shared load placeholder, a list of the account's
 * terminals from a DeviceListState, and a next-page button. The state loads pages, and its load
 * and paging signals call refreshView, which hands the row count, list and button to
 * showDeviceListLoad. Clicking a row runs renew, which asks the web API for the card's renewal
 * address, puts in the ICCID and opens it. build sets the translated texts and reads the account's
 * Chinese-account flag each time it runs.
 */
#include "data_card_renew_page.h"

#include "delay_run.h"
#include "device_list_page.h"
#include "my_button.h"
#include "plain_label.h"
#include "toast.h"
#include "web_address.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace vorlink {

DataCardRenewPage::DataCardRenewPage(const RouteSettings &, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_services(services)
    , m_state(new DeviceListState(services.api, DeviceListOptions{}, this))
{
    setObjectName(QStringLiteral("DataCardRenewPage"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);
    m_notice = new PlainLabel(body);
    m_notice->setObjectName(QStringLiteral("renewNotice"));
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setStyleSheet(QStringLiteral("QLabel { background: #FFF3E0; border: 1px solid #FFB74D; border-radius: 12px;"
                                           " color: #757575; padding: 12px; }"));
    col->addWidget(m_notice);
    col->addWidget(loadWidget());
    auto *delegate = new DeviceListDelegate(this);
    delegate->setMode(DeviceListDelegate::Mode::Renew);
    m_list = new QListView(body);
    m_list->setObjectName(QStringLiteral("renewList"));
    // The view shows the state's model directly, so rows appear as each page is appended.
    m_list->setModel(m_state->model());
    m_list->setItemDelegate(delegate);
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The returned task is not awaited here; renew guards itself with a QPointer after its request
    // completes.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { renew(index.row()); });
    col->addWidget(m_list, 1);
    MyButtonOptions next;
    next.color = Qt::white;
    next.titleColor = QColor(0x21, 0x96, 0xF3);
    next.height = 40;
    m_nextPage = new MyButton(next, body);
    m_nextPage->setObjectName(QStringLiteral("nextPage"));
    // Paging is left to the state; the button's visibility is decided later by refreshView through
    // showDeviceListLoad.
    connect(m_nextPage, &QAbstractButton::clicked, this, [this] { m_state->nextPage(); });
    col->addWidget(m_nextPage);
    setShowBack(true);
    setBody(body);

    connect(m_state, &DeviceListState::loadChanged, this, &DataCardRenewPage::refreshView);
    connect(m_state, &DeviceListState::pagingChanged, this, &DataCardRenewPage::refreshView);
    // The first page load is deferred through delayRun instead of running inside the constructor.
    delayRun(this, [this] { m_state->loadPage(0); });
}

QString DataCardRenewPage::noticeText(bool chineseAccount)
{
    QString text = QStringLiteral(
        "When the device cannot log in normally, your data card traffic may have been exhausted. Click on the device to "
        "view data plan details and renew data card traffic.");
    if (chineseAccount)
        text += QStringLiteral("\n此功能仅限于海外卡，国内卡无法查询与续费。");
    return text;
}

QCoro::Task<QString> DataCardRenewPage::renew(int row)
{
    // A row outside the model, such as -1 from an invalid index, completes with the empty result
    // and no request.
    if (row < 0 || row >= m_state->model()->rowCount())
        co_return QString();
    const QString iccid = m_state->model()->at(row).getIccid();
    // An ICCID of any length other than 20 counts as missing, so the toast is shown and no request
    // is sent.
    if (iccid.size() != 20) {
        Toast::show(QStringLiteral("No ICCID Found."));
        co_return QString();
    }
    QPointer<DataCardRenewPage> self(this);
    const ApiReply<QString> answer = co_await m_services.api->reqOverseaCardRenew(iccid);
    // The page may have closed while the request was pending; in that case nothing else is
    // touched.
    if (!self)
        co_return QString();
    if (!answer.ok()) {
        // The service says why (a card it does not renew, an unknown card...): the operator
        // would otherwise tap and see nothing happen.
        const QString why = answer.msg;
        //% "Failed"
        Toast::show(why.isEmpty() ? qtTrId("failed") : why);
        co_return QString();
    }
    QString address = answer.value;
    // The service's address contains the literal _ICCID_ marker, and every occurrence is replaced
    // with this card's ICCID.
    address.replace(QStringLiteral("_ICCID_"), iccid);
    // An address of 8 characters or fewer, or one that openWebAddress rejects, completes with the
    // empty result.
    if (address.size() <= 8 || !openWebAddress(address))
        co_return QString();
    co_return address;
}

void DataCardRenewPage::refreshView()
{
    showDeviceListLoad(*this, *m_state, m_state->model()->rowCount(), m_list, m_nextPage);
}

void DataCardRenewPage::build()
{
    //% "Data Card Renewal"
    setTitle(qtTrId("card_renew"));
    m_notice->setText(noticeText(m_services.account->isChineseAccount()));
    //% "Next Page"
    m_nextPage->setTitle(qtTrId("next_page"));
    refreshView();
}

} // namespace vorlink
