/*
 * Stores the talk-at-once choice as "1" or "0" in the settings file and announces each change
 * through one instance that is never deleted.
 */
#include "talk_preferences.h"

#include "settings_store.h"

namespace vorlink {

namespace {

const QString kTalkAtOnce = QStringLiteral("talk_at_once");

} // namespace

TalkPreferences *TalkPreferences::instance()
{
    static TalkPreferences *preferences = new TalkPreferences;
    return preferences;
}

bool TalkPreferences::talkAtOnce()
{
    return SettingsStore::read(kTalkAtOnce) == QStringLiteral("1");
}

void TalkPreferences::setTalkAtOnce(bool on)
{
    // Writing and signalling only on a real change keeps listeners from reacting to repeated
    // calls.
    if (talkAtOnce() == on)
        return;
    SettingsStore::write(kTalkAtOnce, on ? QStringLiteral("1") : QStringLiteral("0"));
    Q_EMIT instance()->talkAtOnceChanged(on);
}

} // namespace vorlink
