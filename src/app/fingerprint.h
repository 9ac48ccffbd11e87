#pragma once
// The device fingerprint: a deterministic text that describes this computer, built from ten
// sources in a fixed order (locale, vendor, platform, timeZone, math, architecture, pixelRatio,
// numberOfProcessors, screenResolution, motionReduced). The password-reset request sends the
// MD5 of its canonical text, built afresh for each request.
//
// Canonical text: "name:" + the JSON text of the source's value (or "error" for a source that
// failed) for each source, joined with "|". JSON is written without blanks; integers in decimal;
// reals in their shortest round-trip form, in plain notation with at least one digit after the
// point from 1e-6 up to (not including) 1e21 ("1080.0"), else in exponent notation with a signed
// exponent ("2e+154").
// Thread: UI thread (the display sources read the application's screens).

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <variant>
#include <vector>

namespace vorlink {

// A JSON value as the fingerprint writes it: integers are kept apart from reals and object keys
// keep their order, since the canonical text depends on both.
class SourceValue {
public:
    enum class Kind { Null, Bool, Integer, Real, Text, List, Object };

    SourceValue() = default; // null
    static SourceValue boolean(bool value);
    static SourceValue integer(qint64 value);
    static SourceValue real(double value);
    static SourceValue text(const QString &value);
    static SourceValue list(std::vector<SourceValue> items);
    // Keys and values in the order given.
    static SourceValue object(const QStringList &keys, std::vector<SourceValue> values);

    Kind kind() const { return m_kind; }
    QString toJson() const;

    // The shortest text that reads back as exactly `value`, written as described above.
    // NaN and the infinities, which JSON cannot hold, are written as null.
    static QString formatReal(double value);

private:
    Kind m_kind = Kind::Null;
    bool m_bool = false;
    qint64 m_integer = 0;
    double m_real = 0;
    QString m_text;
    QStringList m_keys;
    std::vector<SourceValue> m_items;
};

struct SourceError {
    QString message;
};

using SourceResult = std::variant<SourceValue, SourceError>;

struct FingerprintSource {
    QString name;
    SourceResult result;
};

// Where the sources read from; tests replace what they need.
struct FingerprintInputs {
    // The maker of the computer, from the system's DMI information.
    QString dmiVendorPath = QStringLiteral("/sys/class/dmi/id/sys_vendor");
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QDate today = QDate::currentDate();
};

class Fingerprint {
public:
    static inline const QString kVendorError = QStringLiteral("Unable to determine vendor");

    // Evaluates every source, one after the other; a source that fails gives its error and the
    // others go on.
    static QCoro::Task<Fingerprint> create(FingerprintInputs inputs = {});

    const QList<FingerprintSource> &sources() const { return m_sources; }
    QString toCanonicalString() const;
    // SHA-256 of the canonical text's UTF-8 bytes, 64 lower-case hex digits.
    QString toString() const;

    // --- The sources that depend on more than the running process.
    // The first line of the DMI vendor file, or kVendorError when it cannot be read or is empty.
    static SourceResult vendor(const QString &dmiVendorPath);
    // The larger of the zone's UTC offsets on 1 December of the previous year and on 1 June of
    // the present one, in milliseconds.
    static SourceValue timeZone(const QTimeZone &zone, QDate today);
    static SourceValue math();
    // The fourth byte of a float NaN made from infinity minus infinity (255 on x86).
    static int architecture();

private:
    QList<FingerprintSource> m_sources;
};

} // namespace vorlink
