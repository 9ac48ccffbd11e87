/*
 * Builds the playback screen as a view over PlaybackSession. A player column holds the name, date,
 * speaker line, position slider, times, play and pause buttons and save links, and a side list
 * shows the transmissions. Widgets forward input to the session, and the session's changed signal
 * triggers refresh(), which copies its texts, slider range and button states back. Preparation
 * starts once, after the page is first shown, and leaving or destroying the page makes the session
 * leave. Saving goes through a file dialog and a coroutine that reports the outcome as a toast and
 * through the saved signal.
 */
#include "record_play_page.h"

#include "delay_run.h"
#include "dialogs.h"
#include "plain_label.h"
#include "theme.h"
#include "toast.h"
#include "user_folders.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QStandardPaths>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// The Left and Right arrows move the position by this many milliseconds.
constexpr int kSeekStepMs = 5000;

const QColor kSpeakerRed{0xE5, 0x39, 0x35};

// A transmission row: speaker, then its start time and length; the current one is tinted.
class TransmissionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 44}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        const bool current = index.data(TransmissionModel::CurrentRole).toBool();
        // The current row gets the primary colour at alpha 40 of 255; the hover tint only applies
        // to rows that are not current.
        if (current)
            p->fillRect(option.rect, QColor(theme::primary.red(), theme::primary.green(), theme::primary.blue(), 40));
        else if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, theme::windowBackground);
        const QRect r = option.rect.adjusted(12, 0, -12, 0);
        QFont f = option.font;
        f.setPixelSize(14);
        f.setBold(current);
        p->setFont(f);
        p->setPen(current ? theme::primaryDark : theme::rowTitle);
        // Start and duration share one right-aligned string three spaces apart, and the speaker
        // gets the remaining width, elided.
        const QString right = index.data(TransmissionModel::StartRole).toString() + QStringLiteral("   ") +
                              index.data(TransmissionModel::DurationRole).toString();
        const int rightWidth = p->fontMetrics().horizontalAdvance(right) + 8;
        p->drawText(QRect(r.right() - rightWidth, r.top(), rightWidth, r.height()), Qt::AlignVCenter | Qt::AlignRight,
                    right);
        const QRect left(r.left(), r.top(), r.width() - rightWidth - 8, r.height());
        p->drawText(left, Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(index.data(TransmissionModel::SpeakerRole).toString(), Qt::ElideRight,
                                                left.width()));
        p->setPen(theme::divider);
        p->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
        p->restore();
    }
};

// A 56 px square with a 28 px radius renders round. The grey disabled look lets refresh() show
// which buttons can act.
QToolButton *roundButton(QStyle::StandardPixmap icon, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize({28, 28});
    b->setFixedSize(56, 56);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border-radius: 28px; background: %1; }"
                                    "QToolButton:disabled { background: %2; }")
                         .arg(theme::primary.name(), theme::grey.name()));
    return b;
}

// Links are labels, not buttons, so their clicks arrive through the page's event filter as mouse
// releases.
QLabel *linkLabel(const QString &text, QWidget *parent)
{
    auto *l = plainTextLabel(text, 13, theme::primary, parent);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

} // namespace

RecordPlayPage::RecordPlayPage(const RouteSettings &route, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_session(new PlaybackSession(services.transport, route.argument.value<REC_ITEM>(), folders::tempFolder(), this))
{
    setObjectName(QStringLiteral("RecordPlayPage"));
    setFocusPolicy(Qt::StrongFocus);
    //% "Record Playback"
    setTitle(qtTrId("recplay"));
    setShowBack(true);
    // Leaving pauses and stops the player (and cancels whatever is still being prepared).
    setOnBeforeBack([session = QPointer<PlaybackSession>(m_session)]() -> QCoro::Task<void> {
        if (session) {
            session->pause();
            session->leave();
        }
        co_return;
    });
    m_body = createBody();
    setBody(m_body);
    connect(m_session, &PlaybackSession::changed, this, &RecordPlayPage::refresh);
    connect(m_session, &PlaybackSession::toast, this,
            [](const QString &text, double seconds) { Toast::show(text, seconds); });
    connect(m_session, &PlaybackSession::hideToast, this, [] { Toast::hide(); });
    RecordPlayPage::build();
}

RecordPlayPage::~RecordPlayPage()
{
    // Also covers leaving without the back hook. The session is a child of the page and still
    // exists while this body runs.
    m_session->leave();
    // Deletes a save dialog that is still open; it does nothing when there is none.
    delete m_dialog.data();
}

QWidget *RecordPlayPage::createBody()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("recordPlayBody"));
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(24, 16, 16, 16);
    row->setSpacing(24);

    auto *player = new QWidget(body);
    auto *column = new QVBoxLayout(player);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const REC_ITEM &item = m_session->item();
    m_name = plainTextLabel(item.name, 26, theme::rowTitle, player);
    m_date = plainTextLabel(item.date, 13, theme::grey, player);
    m_speaker = plainTextLabel(QString(), 15, kSpeakerRed, player);
    m_speaker->setObjectName(QStringLiteral("speakerLabel"));
    column->addWidget(m_name);
    column->addWidget(m_date);
    column->addWidget(m_speaker);
    m_slider = new QSlider(Qt::Horizontal, player);
    m_slider->setObjectName(QStringLiteral("positionSlider"));
    // The range stays empty until refresh() sets the total. The slider counts milliseconds, so
    // positions below a second can be shown.
    m_slider->setRange(0, 0);
    m_slider->setTracking(true);
    // Milliseconds on the bar, seconds in the session.
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_session->sliderStart(); });
    // sliderMoved fires only when the user drags, so setValue() in refresh() does not feed back
    // into the session.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int v) { m_session->sliderMove(v / 1000.0); });
    // The release reads the slider's own value and hands it to the session in seconds.
    connect(m_slider, &QSlider::sliderReleased, this, [this] { m_session->sliderEnd(m_slider->value() / 1000.0); });
    column->addWidget(m_slider);
    auto *times = new QHBoxLayout;
    m_position = plainTextLabel(QString(), 12, theme::rowSubtitle, player);
    m_position->setObjectName(QStringLiteral("positionLabel"));
    m_total = plainTextLabel(QString(), 12, theme::rowSubtitle, player);
    m_total->setObjectName(QStringLiteral("totalLabel"));
    times->addWidget(m_position);
    times->addStretch(1);
    times->addWidget(m_total);
    column->addLayout(times);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    m_play = roundButton(QStyle::SP_MediaPlay, player);
    m_play->setObjectName(QStringLiteral("playButton"));
    m_pause = roundButton(QStyle::SP_MediaPause, player);
    m_pause->setObjectName(QStringLiteral("pauseButton"));
    connect(m_play, &QToolButton::clicked, this, [this] { m_session->play(); });
    connect(m_pause, &QToolButton::clicked, this, [this] { m_session->pause(); });
    buttons->addStretch(1);
    buttons->addWidget(m_play);
    buttons->addWidget(m_pause);
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto *links = new QVBoxLayout;
    links->setSpacing(6);
    // This link text is set here, while build() sets the WAV link's text from a translation.
    m_saveAmr = linkLabel(QStringLiteral(">> Save as Audio File >> "), player);
    m_saveAmr->setObjectName(QStringLiteral("saveAmrLink"));
    m_saveWav = linkLabel(QString(), player);
    m_saveWav->setObjectName(QStringLiteral("saveWavLink"));
    m_saveAmr->installEventFilter(this);
    m_saveWav->installEventFilter(this);
    links->addWidget(m_saveAmr, 0, Qt::AlignRight);
    links->addWidget(m_saveWav, 0, Qt::AlignRight);
    column->addLayout(links);
    column->addStretch(1);
    row->addWidget(player, 3);

    auto *side = new QWidget(body);
    auto *sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    auto *heading = plainTextLabel(QString(), 14, theme::rowSubtitle, side);
    heading->setObjectName(QStringLiteral("transmissionsHeading"));
    sideColumn->addWidget(heading);
    m_transmissions = new QListView(side);
    m_transmissions->setObjectName(QStringLiteral("transmissionList"));
    m_transmissions->setModel(m_session->transmissions());
    m_transmissions->setItemDelegate(new TransmissionDelegate(m_transmissions));
    m_transmissions->setMouseTracking(true);
    m_transmissions->setUniformItemSizes(true);
    m_transmissions->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_transmissions, &QListView::clicked, this,
            [this](const QModelIndex &index) { m_session->playTransmission(index.row()); });
    connect(m_transmissions, &QListView::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_transmissions->indexAt(at);
        if (!index.isValid())
            return;
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        //% "Save as WAV"
        menu->addAction(qtTrId("rec_save_row_wav"), this,
                        [this, row = index.row()] { openSaveDialog(SaveKind::TransmissionWav, row); });
        menu->popup(m_transmissions->viewport()->mapToGlobal(at));
    });
    sideColumn->addWidget(m_transmissions, 1);
    m_saveRow = new QToolButton(side);
    m_saveRow->setObjectName(QStringLiteral("saveTransmissionButton"));
    connect(m_saveRow, &QToolButton::clicked, this,
            [this] { openSaveDialog(SaveKind::TransmissionWav, m_transmissions->currentIndex().row()); });
    sideColumn->addWidget(m_saveRow, 0, Qt::AlignRight);
    row->addWidget(side, 2);

    // The keys of the screen win over the controls that would take them for themselves.
    for (QWidget *w :
         {static_cast<QWidget *>(m_slider), static_cast<QWidget *>(m_play), static_cast<QWidget *>(m_pause),
          static_cast<QWidget *>(m_transmissions), static_cast<QWidget *>(m_saveRow)})
        w->installEventFilter(this);
    return body;
}

void RecordPlayPage::build()
{
    //% ">> Save as WAV >> "
    m_saveWav->setText(qtTrId("rec_save_wav"));
    //% "Transmissions"
    m_body->findChild<QLabel *>(QStringLiteral("transmissionsHeading"))->setText(qtTrId("rec_transmissions"));
    //% "Save transmission as WAV"
    m_saveRow->setText(qtTrId("rec_save_transmission_wav"));
    refresh();
}

void RecordPlayPage::refresh()
{
    const PlaybackSession *s = m_session;
    // Joined as "speaker @ time". When both are empty the label is cleared instead of showing a
    // bare "@".
    m_speaker->setText(s->speakerText().isEmpty() && s->timeText().isEmpty()
                           ? QString()
                           : s->speakerText() + QStringLiteral(" @ ") + s->timeText());
    // Seconds become milliseconds: 83.4 s gives a maximum of 83400.
    const int total = int(s->totalSeconds() * 1000);
    if (m_slider->maximum() != total)
        m_slider->setMaximum(total);
    // While the user drags, the session's position does not overwrite the thumb.
    if (!m_slider->isSliderDown())
        m_slider->setValue(int(s->sliderValue() * 1000));
    m_position->setText(s->positionText());
    m_total->setText(s->totalText());
    // A button that could do nothing is not offered: play waits for the player.
    m_play->setEnabled(s->canPlay() && !s->isPlaying());
    m_pause->setEnabled(s->canPlay() && s->isPlaying());
    // The transmission save button follows the same test that openSaveDialog() applies.
    m_saveRow->setEnabled(s->amrByteCount() > 0);
}

void RecordPlayPage::showEvent(QShowEvent *event)
{
    BasePageWidgetState::showEvent(event);
    // Takes focus so Space and the arrows reach keyPressEvent.
    setFocus(Qt::OtherFocusReason);
    if (m_started)
        return;
    m_started = true;
    // Runs only on the first show and is deferred through delayRun(). The task is not awaited, and
    // later shows only refocus.
    delayRun(this, [this] { (void)m_session->prepare(); });
}

// Shared by keyPressEvent and the event filter; it returns whether the key was one of the screen's
// keys.
bool RecordPlayPage::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Space:
        m_session->togglePlay();
        return true;
    case Qt::Key_Left:
        m_session->seekBy(-kSeekStepMs);
        return true;
    case Qt::Key_Right:
        m_session->seekBy(kSeekStepMs);
        return true;
    default:
        return false;
    }
}

void RecordPlayPage::keyPressEvent(QKeyEvent *event)
{
    // Held Space repeats go to the base class instead of toggling play again and again, while
    // repeated arrows keep seeking.
    if (!event->isAutoRepeat() || event->key() != Qt::Key_Space) {
        if (handleKey(event->key()))
            return;
    }
    BasePageWidgetState::keyPressEvent(event);
}

bool RecordPlayPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only keys pressed without a modifier are claimed; with a modifier they reach the
        // control.
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Space || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            if (!(key->isAutoRepeat() && key->key() == Qt::Key_Space))
                handleKey(key->key());
            // Consumed even when a Space repeat is skipped, so the slider, buttons and list never
            // receive these keys.
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // A release anywhere on a link label counts as a click on it.
        if (watched == m_saveAmr)
            openSaveDialog(SaveKind::Amr);
        else if (watched == m_saveWav)
            openSaveDialog(SaveKind::Wav);
    }
    return BasePageWidgetState::eventFilter(watched, event);
}

QFileDialog *RecordPlayPage::openSaveDialog(SaveKind kind, int row)
{
    // Nothing to save before the conversion has finished.
    if (m_session->amrByteCount() <= 0)
        return nullptr;
    // The row must exist in the list; both the context menu and the save button pass their rows
    // through here.
    if (kind == SaveKind::TransmissionWav && (row < 0 || row >= m_session->transmissions()->rowCount()))
        return nullptr;
    // Only one save dialog exists at a time, and opening another replaces it.
    delete m_dialog.data();
    SaveDialogOptions options;
    options.folder = QStandardPaths::MusicLocation;
    options.fileName = QStringLiteral("record.amr");
    if (kind == SaveKind::Wav)
        options.fileName = QStringLiteral("record.wav");
    if (kind == SaveKind::TransmissionWav)
        options.fileName = QStringLiteral("record-%1.wav").arg(row + 1);
    options.nameFilter = kind == SaveKind::Amr ? QStringLiteral("AMR (*.amr)") : QStringLiteral("WAV (*.wav)");
    options.objectName = QStringLiteral("recordSaveDialog");
    // The chosen path starts save() without awaiting it; the coroutine reports its own outcome.
    QFileDialog *dialog = Dialogs::openSaveDialog(this, options, [this, kind, row](const QString &path) { (void)save(kind, row, path); });
    m_dialog = dialog;
    return dialog;
}

QCoro::Task<void> RecordPlayPage::save(SaveKind kind, int row, QString path)
{
    // The page pointer is checked after the await, since the page can be destroyed while the file
    // is written.
    QPointer<RecordPlayPage> self(this);
    QPointer<PlaybackSession> session(m_session);
    bool done = false;
    QString error;
    if (kind == SaveKind::Amr)
        error = co_await session->saveAmr(path, &done);
    else if (kind == SaveKind::Wav)
        error = co_await session->saveWav(path, &done);
    else
        error = co_await session->saveTransmissionWav(row, path, &done);
    if (!self)
        co_return;
    // An error takes precedence. An empty answer with done false means nothing was written, and it
    // stays silent.
    if (!error.isEmpty()) {
        Toast::show(error);
    } else if (done) {
        //% "Saved: %1"
        Toast::show(qtTrId("rec_saved").arg(QDir::toNativeSeparators(path)));
    }
    // Emitted for every save that finds the page alive, even when nothing was written.
    Q_EMIT self->saved(path, error);
}

} // namespace vorlink
