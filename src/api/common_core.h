#pragma once
// The shared routines that need no widgets: the settings store, time texts, the conversion of
// the server's China Standard Time dates, MD5, deferred actions, the microphone permission and the
// user-interface language. The widget routines (dialogs, clipboard,
// styling) are in Common (common.h), which derives from this class, so screens write
// Common::getConfig as well as Common::showConfirmDialog.
// Thread: UI thread only.

#include <QCoro/QCoroGenerator>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

namespace vorlink {

// The user-interface language: "en" or "zh". The shell sets it at start (from "lang" or the
// computer's locale) and follows `changed` to load the matching text table.
class UiLanguage : public QObject {
    Q_OBJECT
public:
    static UiLanguage *instance();
    // "en" when none was set.
    static QString code();
    // Any code other than "zh" counts as "en".
    static void setCode(const QString &code);

Q_SIGNALS:
    void changed(const QString &code);

private:
    using QObject::QObject;
    QString m_code;
};

class CommonCore {
public:
    static constexpr int kDelayRunMs = 300;

    // --- Settings. Values are texts. Password digests ("<type>_password") go to the system
    // keychain instead of the file; saved-account lists are written without their digests.
    static QCoro::Task<void> setConfig(QString key, QString value);
    static QCoro::Task<std::optional<QString>> getConfig(QString key);
    static QCoro::Task<void> removeConfig(QString key);

    // --- Time, in the computer's local time zone.
    static qint64 now();                        // ms since 1970-01-01T00:00:00Z
    static QString getNow();                    // YYYY-MM-DD
    static QString getNow2();                   // YYYY-MM-DD HH:MM
    static QString getTime(qint64 msSinceEpoch);  // YYYY-MM-DD HH:MM:SS
    static QString getTime2(qint64 msSinceEpoch); // HH:MM:SS
    // A China Standard Time date-time text (no zone) as the local date YYYY-MM-DD. None, an
    // empty or an unreadable text gives "".
    static QString getLocalDateTime_From_BeijingDateTime(const std::optional<QString> &text);

    // 32 lower-case hex digits of the MD5 of the UTF-8 bytes.
    static QString Md5(const QString &text);

    // Runs `action` once, 300 ms later, on the UI thread, unless `context` is gone by then.
    template<typename F>
    static void delayRun(const QObject *context, F &&action)
    {
        QTimer::singleShot(kDelayRunMs, context, std::forward<F>(action));
    }

    // True when the capture plug-in says the microphone may be used; otherwise asks it to
    // request the permission and returns what that gives. Over the "wavesource" channel:
    // "hasPermission" -> bool, then "requestPermission" -> bool. An error, "not implemented" or
    // a reply that is not a boolean counts as no permission.
    static QCoro::Task<bool> checkMicphonePermission();

    // The user's temporary folder: a folder of this user alone (mode 0700) under the system's
    // temporary location, made on first use. "" when it cannot be made or is not ours.
    static QString tempFolder();

    // Where a save-file dialog starts: the user's folder of that kind (documents, music...) when
    // it exists, else the home folder. A fresh account often has neither yet, and a dialog sent
    // to a missing folder opens wherever the program happened to be started.
    static QString saveFolder(QStandardPaths::StandardLocation kind);

    // Exactly 15 ASCII letters or digits.
    static bool isImei(const QString &text);
};

// f(element, index) for each element of `seq`, lazily, index from 0. Give `f` an explicit
// return type when it builds strings: a QStringBuilder result would refer to temporaries.
template<typename Seq, typename F>
auto mapIndexed(Seq seq, F f) -> QCoro::Generator<decltype(f(*std::begin(seq), 0))>
{
    int index = 0;
    for (auto &&element : seq)
        co_yield f(element, index++);
}

// The text with its first character in lower case.
QString firstLower(const QString &text);

} // namespace vorlink
