/*
 * The GPS-location page: a select button, and a list of the chosen terminals beside the map. The
 * GpsLocationSession is the list's model and also places the markers. The button opens the device
 * picker, and its choice goes through chooseDevices to the session; the page redraws once the
 * session's first pass has finished. The list stays hidden until a model reset leaves rows. A tap
 * on a row centres the map on that terminal's last fix, converted to GCJ-02 like the markers.
 */
#include "gps_location_page.h"

#include "coordinate_transform.h"
#include "my_button.h"
#include "pickers.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// One chosen terminal: its name, then the fix time and its age; grey when the fix is old.
class FixDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The fixed 52-pixel height holds the two text lines that paint draws inside its 6-pixel top
    // and bottom insets.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(220, 52); }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The font and pen changes below are undone by restore, so they do not leak into the
        // view's other painting.
        p->save();
        const QRect r = option.rect.adjusted(12, 6, -8, -6);
        const bool stale = index.data(GpsLocationSession::StaleRole).toBool();
        QFont name = option.font;
        name.setPointSizeF(11);
        p->setFont(name);
        p->setPen(QColor(0, 0, 0, 222));
        // The name is elided to the inset width, so a long name ends in an ellipsis instead of
        // overrunning the row.
        p->drawText(r, Qt::AlignLeft | Qt::AlignTop,
                    option.fontMetrics.elidedText(index.data(GpsLocationSession::NameRole).toString(), Qt::ElideRight, r.width()));
        QFont small = option.font;
        small.setPointSizeF(9);
        p->setFont(small);
        // StaleRole is also true when there is no fix, so such rows are grey as well.
        p->setPen(stale ? theme::grey : theme::green);
        const QString when = index.data(GpsLocationSession::DateTimeRole).toString();
        const QString age = index.data(GpsLocationSession::AgeRole).toString();
        // Without a fix DateTimeRole is empty, so only the age text ("No GPS fix") is drawn.
        // Otherwise the fix time and the age are joined by a middle dot.
        p->drawText(r, Qt::AlignLeft | Qt::AlignBottom, when.isEmpty() ? age : when + QStringLiteral(" · ") + age);
        p->setPen(theme::divider);
        // The divider starts 12 pixels in, the same inset as the text.
        p->drawLine(option.rect.bottomLeft() + QPoint(12, 0), option.rect.bottomRight());
        p->restore();
    }
};

} // namespace

GpsLocationPage::GpsLocationPage(const Services &services, QWidget *parent)
    : LocationMapPage(services, parent)
    , m_session(new GpsLocationSession(services.transport, map(), this))
{
    setObjectName(QStringLiteral("GpsLocationPage"));
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    MyButton::Options o;
    o.width = 256;
    o.height = 40;
    m_select = new MyButton(o, m_body);
    m_select->setObjectName(QStringLiteral("selectDevices"));
    connect(m_select, &QAbstractButton::clicked, this, [this] { pickDevices(); });
    column->addWidget(m_select, 0, Qt::AlignLeft);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("fixList"));
    m_list->setModel(m_session);
    m_list->setItemDelegate(new FixDelegate(m_list));
    m_list->setFixedWidth(240);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The list is hidden until a choice gives it rows; see the modelReset connection below.
    m_list->setVisible(false);
    row->addWidget(m_list);
    row->addWidget(mapElement(), 1);
    column->addLayout(row, 1);
    setShowBack(true);
    setBody(m_body);
    //% "GPS Location"
    setTitle(qtTrId("gpsloc"));
    connect(m_session, &QAbstractItemModel::modelReset, this, [this] { m_list->setVisible(m_session->rowCount() > 0); });
    // A tap on a terminal centres the map on its fix.
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // The session keeps the fix in WGS-84. A terminal with no fix yet leaves the map where it
        // is.
        const auto fix = m_session->lastFix(index.data(GpsLocationSession::TuidRole).toInt());
        if (!fix)
            return;
        const auto p = CoordinateTransformUtil::wgs84ToGcj02(fix->lng, fix->lat);
        // wgs84ToGcj02 returns longitude first, while center takes latitude first, hence the
        // swapped indices.
        map()->center(p[1], p[0]);
    });
    build(); // the texts from the start; the frame refreshes them later
}

void GpsLocationPage::build()
{
    //% "GPS Location"
    setTitle(qtTrId("gpsloc"));
    //% "Select devices"
    m_select->setTitle(qtTrId("sel_device"));
    buildMap();
}

QCoro::Task<void> GpsLocationPage::pickDevices()
{
    // The page may be deleted while the picker is open, so it is checked through the QPointer
    // after the await.
    QPointer<GpsLocationPage> self(this);
    DevicePickerOptions options;
    options.selAll2Back = false;
    QCoro::Task<DevicePick> picking = vorlink::pickDevices(options);
    const DevicePick pick = co_await std::move(picking);
    if (!self || pick.cancelled || pick.devices.isEmpty())
        co_return;
    QList<SIMPLE_DEVICE> devices;
    // The session works on SIMPLE_DEVICE, so every picked device is converted first.
    for (const POC_DEVICE &d : pick.devices)
        devices.append(d.toSimple());
    QCoro::Task<void> choosing = chooseDevices(devices);
    co_await std::move(choosing);
}

QCoro::Task<void> GpsLocationPage::chooseDevices(QList<SIMPLE_DEVICE> devices)
{
    QPointer<GpsLocationPage> self(this);
    QCoro::Task<void> setting = m_session->setDevices(std::move(devices));
    co_await std::move(setting);
    // The session's task may outlive the page; redraw runs only if the page still exists.
    if (self)
        redraw();
}

} // namespace vorlink
