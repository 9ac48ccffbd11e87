#pragma once
// How the console talks, as the user chose it in Settings: kept in the settings store, read when
// the talk screen opens its session and followed while it is open.
// Thread: UI thread only.

#include <QObject>

namespace vorlink {

class TalkPreferences : public QObject {
    Q_OBJECT
public:
    static TalkPreferences *instance();

    // Talk at once (settings key "talk_at_once", "1" = on): a press asks for the floor without the
    // wait for the talk-permit tone and keeps the voice until the grant. Off when never set.
    static bool talkAtOnce();
    static void setTalkAtOnce(bool on);

Q_SIGNALS:
    void talkAtOnceChanged(bool on);

private:
    using QObject::QObject;
};

} // namespace vorlink
