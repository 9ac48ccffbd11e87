/*
 * Holds the country list shown to phone-number screens, fetches it through the web API only while
 * the list is empty, and emits changed() on each replacement.
 */
#include "country_list.h"

#include "web_api.h"

namespace vorlink {

CountryList::CountryList(const WebApi *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

QCoro::Task<void> CountryList::load()
{
    if (!m_countries.isEmpty())
        co_return;
    ApiReply<QList<COUNTRY>> reply = co_await m_api->getCountry();
    // Another caller may have filled the list while this one waited.
    if (!reply.ok() || !m_countries.isEmpty())
        co_return;
    QList<COUNTRY> countries = std::move(reply.value);
    // Only the first entry is checked; a "China" entry anywhere else stays in the list.
    if (!countries.isEmpty() && countries.first().titleEn == QStringLiteral("China"))
        countries.removeFirst();
    assign(countries);
}

void CountryList::assign(const QList<COUNTRY> &countries)
{
    m_countries = countries;
    Q_EMIT changed();
}

} // namespace vorlink
