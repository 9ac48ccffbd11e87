#pragma once
// Changes to a terminal that screens other than the one making them follow: the terminal list
// shows a rename made on the detail screen at once.
// Thread: UI thread.

#include "web_api.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace vorlink {

class Terminals : public QObject {
    Q_OBJECT
public:
    // `api` outlives this object.
    explicit Terminals(const WebApi *api, QObject *parent = nullptr);

    // Sends the new name (modifyDeviceName); on success emits renamed(). The server's answer.
    QCoro::Task<ApiAnswer> rename(int uid, QString name);

Q_SIGNALS:
    // The terminal `uid` is now called `name`.
    void renamed(int uid, const QString &name);

private:
    const WebApi *const m_api;
};

} // namespace vorlink
