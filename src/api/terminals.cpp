/*
 * Renames a terminal through the web API and emits renamed only when the server accepts the
 * change.
 */
#include "terminals.h"

namespace vorlink {

Terminals::Terminals(const WebApi *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

QCoro::Task<ApiAnswer> Terminals::rename(int uid, QString name)
{
    ApiAnswer answer = co_await m_api->modifyDeviceName(uid, name);
    if (answer.ok())
        Q_EMIT renamed(uid, name);
    co_return answer;
}

} // namespace vorlink
