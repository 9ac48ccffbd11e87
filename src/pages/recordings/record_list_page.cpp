/*
 * Shows the recordings of one chosen day: a date button that opens a calendar dialog, the frame's
 * placeholder, and a list painted by a custom row delegate. Picking a day stores it as yyyy-MM-dd
 * and starts the model's load(). The model's state signal maps each state onto the frame's
 * loading, failed or success display, and showState() then decides what is visible. Clicking a row
 * that has a size opens the playback route with that row's REC_ITEM as the argument.
 */
#include "record_list_page.h"

#include "assets.h"
#include "clock.h"
#include "navigator.h"
#include "theme.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// A row: group icon, name, and at the right the length and an arrow.
class RecordRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The fixed height matches the list's uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 52}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        // Insets of 16 px left and 12 px right hold the icon, arrow and texts, while the hover
        // fill and the divider use the full row.
        const QRect r = option.rect.adjusted(16, 0, -12, 0);
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, theme::windowBackground);
        // Loaded once and shared by every paint call.
        static const QIcon group = assetIcon(QStringLiteral("images/group.png"));
        static const QIcon arrow = assetIcon(QStringLiteral("images/arrow_right.png"));
        group.paint(p, QRect(r.left(), r.center().y() - 14, 28, 28));
        arrow.paint(p, QRect(r.right() - 24, r.center().y() - 12, 24, 24));
        QFont f = option.font;
        f.setPixelSize(15);
        p->setFont(f);
        p->setPen(theme::rowTitle);
        const QString length = index.data(RecordListModel::LengthRole).toString();
        // The length is measured first so the name gets whatever width remains: the row minus 40
        // for the icon, 24 for the arrow, the length's width and an 8 px gap.
        const int lengthWidth = p->fontMetrics().horizontalAdvance(length) + 8;
        p->drawText(QRect(r.right() - 24 - lengthWidth, r.top(), lengthWidth, r.height()),
                    Qt::AlignVCenter | Qt::AlignRight, length);
        const QRect nameRect(r.left() + 40, r.top(), r.width() - 40 - 24 - lengthWidth - 8, r.height());
        p->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(index.data(RecordListModel::NameRole).toString(), Qt::ElideRight,
                                                nameRect.width()));
        p->setPen(theme::divider);
        // The divider starts under the name, leaving the icon column open.
        p->drawLine(r.left() + 40, option.rect.bottom(), option.rect.right(), option.rect.bottom());
        p->restore();
    }
};

} // namespace

RecordListPage::RecordListPage(const RouteSettings &, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_model(new RecordListModel(services.transport, this))
{
    setObjectName(QStringLiteral("RecordListPage"));
    //% "Record Playback"
    setTitle(qtTrId("recplay"));
    setShowBack(true);
    // Nothing under the date button until a day is chosen.
    setLoading(false, QString());
    m_body = createBody();
    setBody(m_body);
    showState();
    // Idle and Loading show the frame's plain loading display, and only Checking adds a text.
    // showState() runs after every state so the button, placeholder and list follow it.
    connect(m_model, &RecordListModel::stateChanged, this, [this](RecordListModel::State state) {
        switch (state) {
        case RecordListModel::State::Idle:
        case RecordListModel::State::Loading:
            setLoading(false);
            break;
        case RecordListModel::State::Checking:
            //% "Load record data..."
            setLoading(false, qtTrId("loadrec"));
            break;
        case RecordListModel::State::Failed:
            setLoadFailed(false);
            break;
        case RecordListModel::State::Loaded:
            setLoadSucess(false);
            break;
        }
        showState();
    });
}

RecordListPage::~RecordListPage()
{
    // Removes a picker that is still open; when it is already gone the guarded pointer is null and
    // nothing is deleted.
    delete m_picker.data();
}

QWidget *RecordListPage::createBody()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("recordListBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(8);
    m_dateButton = new QPushButton(body);
    m_dateButton->setObjectName(QStringLiteral("recordDateButton"));
    m_dateButton->setFixedSize(100, 32);
    m_dateButton->setCursor(Qt::PointingHandCursor);
    connect(m_dateButton, &QPushButton::clicked, this, &RecordListPage::openDatePicker);
    column->addWidget(m_dateButton, 0, Qt::AlignHCenter);
    // The frame's placeholder goes where the list goes.
    m_placeholder = loadWidget();
    column->addWidget(m_placeholder);
    m_list = new QListView(body);
    m_list->setObjectName(QStringLiteral("recordList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RecordRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setUniformItemSizes(true);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { openRow(index.row()); });
    column->addWidget(m_list, 1);
    return body;
}

void RecordListPage::build()
{
    showState();
}

void RecordListPage::showState()
{
    //% "Select date"
    m_dateButton->setText(m_date1.isEmpty() ? qtTrId("sel_date") : m_date1);
    // Until a load finishes, the placeholder gets no count. Once loaded it gets the row count, and
    // the list only appears with at least one row, so an empty day leaves only the placeholder.
    const bool loaded = m_model->state() == RecordListModel::State::Loaded;
    updateLoadWidget(loaded ? std::optional<qsizetype>(m_model->rowCount()) : std::nullopt);
    m_list->setVisible(loaded && m_model->rowCount() > 0);
}

void RecordListPage::openDatePicker()
{
    if (m_date1.isEmpty()) {
        // A first click fills in the current date so the calendar opens on it; that text is parsed
        // below as yyyy-MM-dd. Nothing is loaded until a day is picked.
        m_date1 = clock::getNow();
        showState();
    }
    // Only one picker exists at a time. A second click while it is open only does the date step
    // above.
    if (m_picker)
        return;
    auto *dialog = new QDialog(this, Qt::Dialog);
    dialog->setObjectName(QStringLiteral("recordDatePicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(qtTrId("sel_date"));
    auto *layout = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setSelectedDate(QDate::fromString(m_date1, QStringLiteral("yyyy-MM-dd")));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(calendar);
    connect(calendar, &QCalendarWidget::activated, dialog, [dialog, calendar] {
        // Both activation and a single click pick the day. The date is stored on the dialog as a
        // property so the accepted handler reads it from there.
        dialog->setProperty("picked", calendar->selectedDate());
        dialog->accept();
    });
    connect(calendar, &QCalendarWidget::clicked, dialog, [dialog, calendar] {
        dialog->setProperty("picked", calendar->selectedDate());
        dialog->accept();
    });
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // An accept without a stored date yields an invalid QDate and is ignored.
        const QDate day = dialog->property("picked").toDate();
        if (day.isValid())
            chooseDate(day);
    });
    m_picker = dialog;
    dialog->open();
}

void RecordListPage::chooseDate(QDate day)
{
    if (!day.isValid())
        return;
    // The model receives this string, so it keeps the yyyy-MM-dd form that load() expects.
    m_date1 = day.toString(QStringLiteral("yyyy-MM-dd"));
    setLoading(false);
    showState();
    // The returned task is not awaited. The model's generation check lets a quicker second choice
    // supersede this load.
    m_model->load(m_date1);
}

void RecordListPage::openRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Copied so the route argument does not depend on the model's list, which a new load clears.
    const REC_ITEM item = m_model->items().at(row);
    if (item.fsize <= 0)
        return;
    if (Navigator *nav = Navigator::current())
        nav->open(QStringLiteral("/playback"), QVariant::fromValue(item));
}

} // namespace vorlink
