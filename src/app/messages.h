#pragma once
// The two-language text table of the console and the choice of the user-interface language.
// Texts are looked up with qtTrId and the key; the tables are the translations/vorlink_<locale>.ts
// files, compiled into the program. A key missing from the table shows the key itself.
// Thread: UI thread.

#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vorlink {

class Messages {
public:
    // Every translation key, in table order (181).
    static const QStringList &ids();
    // Locale name ("en_US", "zh_CN") -> key -> text, read from the compiled tables.
    static QMap<QString, QMap<QString, QString>> keys();

    // The table a language code selects: "en..." -> "en_US", "zh..." -> "zh_CN", anything
    // else -> "en_US".
    static QString tableFor(const QString &languageCode);
    // The language code ("en" or "zh") to start with: the saved one when present and not
    // empty, else the one of `systemLocale`.
    static QString startLanguage(const QString &savedLang, const QLocale &systemLocale);

    // Makes `languageCode` the user-interface language: installs its table (replacing the
    // previous one) and makes it the default locale. Widgets receive QEvent::LanguageChange.
    static void setLanguage(const QString &languageCode);
    // "en" or "zh": the language of the present user-interface locale.
    static QString currentLanguage();
};

} // namespace vorlink
