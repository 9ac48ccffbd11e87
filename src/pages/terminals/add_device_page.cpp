#include "add_device_page.h"

#include "dialogs.h"
#include "flow_layout.h"
#include "numbered_row_delegate.h"
#include "pickers.h"
#include "plain_label.h"
#include "pressable.h"
#include "styling.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace vorlink {

AddDevicePage::AddDevicePage(const RouteSettings &, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_session(new AddDeviceSession(services.api, this))
{
    setObjectName(QStringLiteral("AddDevicePage"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);
    //% "Select groups to join"
    m_choose = styling::getStyleButton1(qtTrId("sel_group_2_join"), [this] { chooseGroups(); });
    m_choose->setObjectName(QStringLiteral("chooseGroups"));
    m_choose->setFixedWidth(QWIDGETSIZE_MAX);
    m_choose->setMinimumWidth(160);
    auto *chooseRow = new QHBoxLayout;
    chooseRow->addWidget(m_choose);
    chooseRow->addStretch(1);
    col->addLayout(chooseRow);
    m_chipBox = new QWidget(body);
    m_chipBox->setObjectName(QStringLiteral("chips"));
    new FlowLayout(m_chipBox, 8);
    col->addWidget(m_chipBox);

    m_list = new QListView(body);
    m_list->setObjectName(QStringLiteral("attempts"));
    m_list->setModel(m_session->attempts());
    m_list->setItemDelegate(new NumberedRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    col->addWidget(m_list, 1);
    connect(m_session->attempts(), &QAbstractItemModel::rowsInserted, m_list, [this] { m_list->scrollToBottom(); });

    // The instructions sit above the bar: the frame's bottom bar is one button high.
    auto label = [body](const char *name, const QString &colour) {
        auto *l = new PlainLabel(body);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt;").arg(colour));
        return l;
    };
    m_msg1 = label("addDevMsg1", QStringLiteral("#9E9E9E"));
    m_msg2 = label("addDevMsg2", QStringLiteral("#9E9E9E"));
    m_msg3 = label("addDevMsg3", QStringLiteral("#F44336"));
    col->addWidget(m_msg1);
    col->addWidget(m_msg2);
    col->addWidget(m_msg3);
    setShowBack(true);
    setBody(body);

    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    m_fill = new MyButton(MyButtonOptions{.height = 40}, bar);
    m_fill->setObjectName(QStringLiteral("fillImei"));
    connect(m_fill, &QAbstractButton::clicked, this, [this] { inputImei(); });
    row->addWidget(m_fill);
    setBottomBar(bar);

    connect(m_session, &AddDeviceSession::chosenChanged, this, &AddDevicePage::rebuildChips);
}

QList<QWidget *> AddDevicePage::chips() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_chipBox->layout()->count(); ++i)
        out.append(m_chipBox->layout()->itemAt(i)->widget());
    return out;
}

QCoro::Task<void> AddDevicePage::chooseGroups()
{
    QPointer<AddDevicePage> self(this);
    const GroupPick pick = co_await pickGroups();
    if (!self || pick.cancelled)
        co_return;
    if (pick.all) {
        //% "Select All"
        m_session->choose({GROUP(-1, qtTrId("selall"))});
    } else {
        m_session->choose(pick.groups);
    }
}

QCoro::Task<void> AddDevicePage::inputImei()
{
    QPointer<AddDevicePage> self(this);
    // No length cap: a pasted list of IMEIs must fit. A single answer still has to be 15 long.
    //% "Pls fill the IMEI"
    const std::optional<QString> answer = co_await Dialogs::showInputDialog(this, qtTrId("reg_p8"));
    if (!self || !answer)
        co_return;
    co_await m_session->submit(*answer);
}

void AddDevicePage::rebuildChips()
{
    QLayout *flow = m_chipBox->layout();
    // A chip may be the one being tapped: it goes once its tap has finished.
    while (QLayoutItem *item = flow->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<GROUP> &chosen = m_session->chosen();
    for (int i = 0; i < chosen.size(); ++i) {
        auto *text = new PlainLabel(chosen.at(i).title + QStringLiteral(" x"));
        text->setStyleSheet(QStringLiteral("color: white; font-size: 9pt; padding: 3px 10px;"));
        auto *chip = new MyClickable(text, QColor(0x8D, 0x6E, 0x63), QColor(0x6D, 0x4C, 0x41), m_chipBox);
        chip->setObjectName(QStringLiteral("chip%1").arg(i));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setOnTap([this, i] { m_session->removeChosen(i); });
        flow->addWidget(chip);
    }
    m_chipBox->setVisible(!chosen.isEmpty());
}

void AddDevicePage::build()
{
    //% "Add Devices"
    setTitle(qtTrId("add_device"));
    m_choose->setTitle(qtTrId("sel_group_2_join"));
    //% "Input the IMEI"
    m_fill->setTitle(qtTrId("fill_imei"));
    //% "Turn on the device and wait until [Device not registered] appears, then scan the QR code to add the device."
    m_msg1->setText(qtTrId("add_dev_msg1"));
    //% "The QR code is valid for 10 minutes."
    m_msg2->setText(qtTrId("add_dev_msg2"));
    //% "If message [Device is not turned on] appears, Pls restart the device."
    m_msg3->setText(qtTrId("add_dev_msg3"));
    m_chipBox->setVisible(!m_session->chosen().isEmpty());
}

} // namespace vorlink
