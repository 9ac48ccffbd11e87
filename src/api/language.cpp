/*
 * Keeps one process-wide interface language, turns any code into "en" or "zh", and signals only
 * when the stored code really changes.
 */
#include "language.h"

namespace vorlink {

UiLanguage *UiLanguage::instance()
{
    static UiLanguage *language = new UiLanguage;
    return language;
}

QString UiLanguage::code()
{
    const QString &c = instance()->m_code;
    return c.isEmpty() ? QStringLiteral("en") : c;
}

void UiLanguage::setCode(const QString &code)
{
    const QString normal = code == QStringLiteral("zh") ? QStringLiteral("zh") : QStringLiteral("en");
    UiLanguage *self = instance();
    // Setting the current code again emits nothing, so listeners reload only on a real switch.
    if (self->m_code == normal)
        return;
    self->m_code = normal;
    Q_EMIT self->changed(normal);
}

} // namespace vorlink
