#pragma once
// The user-interface language: "en" or "zh". The shell sets it at start (from "lang" or the
// computer's locale) and follows `changed` to load the matching text table; the web API sends it
// with every request. Thread: UI thread only.

#include <QObject>
#include <QString>

namespace vorlink {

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

} // namespace vorlink
