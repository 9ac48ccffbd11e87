#pragma once
// "/playback": one group's recording of a day (the REC_ITEM is the route's argument). A view over
// PlaybackSession: name, date, who speaks at the position and when, the slider, the position
// and length, play and pause, the saving links, and the transmissions beside them.
// Keys while the screen has the focus: Space plays or pauses, Left and Right seek 5 seconds.
// Thread: UI thread.

#include "base_page.h"
#include "playback_session.h"
#include "routers.h"
#include "services.h"

#include <QPointer>

#include <QFileDialog>
class QLabel;
class QListView;
class QSlider;
class QToolButton;

namespace vorlink {

class RecordPlayPage : public BasePageWidgetState {
    Q_OBJECT
public:
    RecordPlayPage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);
    ~RecordPlayPage() override;

    PlaybackSession *session() const { return m_session; }
    QSlider *slider() const { return m_slider; }
    QToolButton *playButton() const { return m_play; }
    QToolButton *pauseButton() const { return m_pause; }
    QListView *transmissionList() const { return m_transmissions; }
    QLabel *speakerLabel() const { return m_speaker; }
    QLabel *positionLabel() const { return m_position; }
    QLabel *totalLabel() const { return m_total; }

    enum class SaveKind { Amr, Wav, TransmissionWav };
    // Opens the save dialog for a kind (a row for TransmissionWav); nullptr when there is
    // nothing to save yet. The dialog saves when a file is chosen.
    QFileDialog *openSaveDialog(SaveKind kind, int row = -1);

Q_SIGNALS:
    // A save chosen in the dialog has ended: `error` is empty on success.
    void saved(const QString &path, const QString &error);

protected:
    void build() override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *createBody();
    void refresh();
    bool handleKey(int key);
    QCoro::Task<void> save(SaveKind kind, int row, QString path);

    PlaybackSession *m_session;
    QPointer<QWidget> m_body;
    QLabel *m_name = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_speaker = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_position = nullptr;
    QLabel *m_total = nullptr;
    QToolButton *m_play = nullptr;
    QToolButton *m_pause = nullptr;
    QLabel *m_saveAmr = nullptr;
    QLabel *m_saveWav = nullptr;
    QListView *m_transmissions = nullptr;
    QToolButton *m_saveRow = nullptr;
    QPointer<QFileDialog> m_dialog;
    bool m_started = false;
};

} // namespace vorlink
