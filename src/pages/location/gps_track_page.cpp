/*
 * The GPS-track page: a row of buttons for device, day, start time and end time; a status line
 * with a progress bar and the GPX and KML export buttons; and the map. Each button opens a picker
 * and hands the answer to a choose method of GpsTrackSession. The session's changed signal calls
 * showSession, which copies its state back into the button titles, status text, progress bar and
 * export buttons. Export takes the session's drawn fixes, turns them into GPX or KML through
 * TrackExport, and writes them to the file picked in a save dialog.
 */
#include "gps_track_page.h"

#include "date_time_picker.h"
#include "dialogs.h"
#include "my_button.h"
#include "pickers.h"
#include "plain_label.h"
#include "theme.h"
#include "toast.h"
#include "track_export.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSaveFile>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// The shared style for the page's buttons; `name` becomes the object name, and the colour defaults
// to the theme's primary.
MyButton *rowButton(QWidget *parent, const QString &name, const QColor &color = theme::primary)
{
    MyButton::Options o;
    o.height = 36;
    o.minWidth = 140;
    o.color = color;
    auto *button = new MyButton(o, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

GpsTrackPage::GpsTrackPage(const Services &services, QWidget *parent)
    : LocationMapPage(services, parent)
    , m_session(new GpsTrackSession(services.transport, map(), this))
{
    setObjectName(QStringLiteral("GpsTrackPage"));
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    m_device = rowButton(m_body, QStringLiteral("trackDevice"));
    m_date = rowButton(m_body, QStringLiteral("trackDate"));
    m_start = rowButton(m_body, QStringLiteral("trackStart"));
    m_end = rowButton(m_body, QStringLiteral("trackEnd"));
    // The buttons are placed left to right as device, date, start and end, between two stretches
    // that centre them.
    for (MyButton *b : {m_device, m_date, m_start, m_end})
        row->addWidget(b);
    row->addStretch(1);
    column->addLayout(row);

    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(12);
    m_status = new PlainLabel(m_body);
    m_status->setObjectName(QStringLiteral("trackStatus"));
    m_status->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    m_progress = new QProgressBar(m_body);
    m_progress->setObjectName(QStringLiteral("trackProgress"));
    // The progress bar is thin and starts hidden; showSession shows it only while downloading.
    m_progress->setFixedSize(160, 6);
    m_progress->setTextVisible(false);
    m_progress->setVisible(false);
    // The export buttons are green and stay disabled until showSession finds a successful,
    // non-empty track.
    m_gpx = rowButton(m_body, QStringLiteral("exportGpx"), theme::green);
    m_kml = rowButton(m_body, QStringLiteral("exportKml"), theme::green);
    statusRow->addStretch(1);
    statusRow->addWidget(m_status);
    statusRow->addWidget(m_progress);
    statusRow->addStretch(1);
    statusRow->addWidget(m_gpx);
    statusRow->addWidget(m_kml);
    column->addLayout(statusRow);
    column->addWidget(mapElement(), 1);
    setShowBack(true);
    setBody(m_body);
    //% "GPS Track"
    setTitle(qtTrId("gpstrack"));

    connect(m_device, &QAbstractButton::clicked, this, [this] { pickDevice(); });
    connect(m_date, &QAbstractButton::clicked, this, [this] { pickDay(); });
    connect(m_start, &QAbstractButton::clicked, this, [this] { pickWindowEnd(true); });
    connect(m_end, &QAbstractButton::clicked, this, [this] { pickWindowEnd(false); });
    connect(m_gpx, &QAbstractButton::clicked, this, [this] { saveAs(QStringLiteral("gpx")); });
    connect(m_kml, &QAbstractButton::clicked, this, [this] { saveAs(QStringLiteral("kml")); });
    // Every session change repaints the whole page state from the session, so no widget keeps a
    // state of its own.
    connect(m_session, &GpsTrackSession::changed, this, &GpsTrackPage::showSession);
    showSession();
    build(); // the texts from the start; the frame refreshes them later
}

void GpsTrackPage::build()
{
    //% "GPS Track"
    setTitle(qtTrId("gpstrack"));
    // showSession runs again here because its placeholder titles are translated texts.
    showSession();
    buildMap();
}

void GpsTrackPage::showSession()
{
    //% "Select devices"
    m_device->setTitle(m_session->deviceName.value_or(qtTrId("sel_device")));
    //% "Select date"
    m_date->setTitle(m_session->date.value_or(qtTrId("sel_date")));
    m_start->setTitle(m_session->windowStart);
    m_end->setTitle(m_session->windowEnd);
    m_status->setText(m_session->statusText());
    const int percent = m_session->downloadPercent();
    m_progress->setVisible(m_session->downloading());
    // For example, 42 gives the range 0 to 100 with the value 42, and -1 gives the range 0 to 0
    // with the value 0.
    m_progress->setRange(0, percent < 0 ? 0 : 100); // busy when the size is not known
    m_progress->setValue(std::max(0, percent));
    //% "Export GPX"
    m_gpx->setTitle(qtTrId("loc_export_gpx"));
    //% "Export KML"
    m_kml->setTitle(qtTrId("loc_export_kml"));
    // Exporting is offered only when the session reports Success and has at least one fix drawn.
    const bool haveTrack = m_session->status == GpsTrackSession::Status::Success && !m_session->drawnFixes().isEmpty();
    m_gpx->setEnabled(haveTrack);
    m_kml->setEnabled(haveTrack);
}

QCoro::Task<void> GpsTrackPage::pickDevice()
{
    QPointer<GpsTrackPage> self(this);
    DevicePickerOptions options;
    options.selOne = true;
    options.selAll2Back = false;
    QCoro::Task<DevicePick> picking = pickDevices(options);
    const DevicePick pick = co_await std::move(picking);
    if (!self || pick.cancelled || pick.devices.isEmpty())
        co_return;
    // The picker is set to single selection, and only the first device of the answer is used.
    m_session->chooseDevice(pick.devices.constFirst().toSimple());
}

QCoro::Task<void> GpsTrackPage::pickDay()
{
    QPointer<GpsTrackPage> self(this);
    const QDate today = QDate::currentDate();
    // The day saved as "yyyy-MM-dd" text is parsed back to set the picker's first day; with no day
    // chosen, the picker starts on today.
    const QDate initial = m_session->date ? QDate::fromString(*m_session->date, QStringLiteral("yyyy-MM-dd")) : today;
    // Days run from the session's first day up to today, so a future day cannot be picked.
    QCoro::Task<std::optional<QDate>> picking = pickDate(this, initial, GpsTrackSession::firstDay(), today);
    const std::optional<QDate> day = co_await std::move(picking);
    if (!self || !day)
        co_return;
    m_session->chooseDate(*day);
}

QCoro::Task<void> GpsTrackPage::pickWindowEnd(bool start)
{
    QPointer<GpsTrackPage> self(this);
    // The same picker serves both ends of the window; `start` chooses which time it starts from
    // and which one it sets.
    const QTime initial = start ? m_session->windowStartTime() : m_session->windowEndTime();
    QCoro::Task<std::optional<QTime>> picking = pickTime(this, initial);
    const std::optional<QTime> time = co_await std::move(picking);
    if (!self || !time)
        co_return;
    if (start)
        m_session->chooseWindowStart(*time);
    else
        m_session->chooseWindowEnd(*time);
}

bool GpsTrackPage::exportTrack(const QString &path, const QString &format) const
{
    // Only the fixes drawn on the map are exported.
    const QList<GpsFix> &fixes = m_session->drawnFixes();
    if (fixes.isEmpty())
        return false;
    // The track name is the device name and the date joined by a blank; a missing part is left
    // empty.
    const QString name = m_session->deviceName.value_or(QString()) + u' ' + m_session->date.value_or(QString());
    // Any format other than "kml" gives GPX.
    const QByteArray bytes = format == QLatin1StringView("kml") ? TrackExport::kml(name, fixes) : TrackExport::gpx(name, fixes);
    // Written whole or not at all.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    // The target file is replaced only by commit, which returns false if opening or writing
    // failed.
    return file.commit();
}

void GpsTrackPage::saveAs(const QString &format)
{
    // The empty case is checked here too, so the user gets a message instead of an empty save
    // dialog.
    if (m_session->drawnFixes().isEmpty()) {
        //% "No track to export"
        Toast::show(qtTrId("loc_export_empty"));
        return;
    }
    SaveDialogOptions options;
    //% "Save the track"
    options.title = qtTrId("loc_export_title");
    // The suggested file name is built from the device, the day and the time window, with the
    // chosen format.
    options.fileName = TrackExport::suggestedFileName(m_session->deviceName.value_or(QString()), m_session->date.value_or(QString()),
                                                      m_session->windowStart, m_session->windowEnd, format);
    options.nameFilter = format == QLatin1StringView("kml") ? QStringLiteral("KML (*.kml)") : QStringLiteral("GPX (*.gpx)");
    options.defaultSuffix = format;
    options.objectName = QStringLiteral("exportDialog");
    // The chosen file is taken while the dialog still exists: it deletes itself once closed, before
    // anything queued after its answer runs.
    Dialogs::openSaveDialog(this, options, [this, format](const QString &path) {
        // The outcome is reported only through a toast; nothing else on the page changes.
        if (exportTrack(path, format)) {
            //% "Track saved"
            Toast::show(qtTrId("loc_export_saved"));
        } else {
            //% "Could not save the track"
            Toast::show(qtTrId("loc_export_failed"));
        }
    });
}

} // namespace vorlink
