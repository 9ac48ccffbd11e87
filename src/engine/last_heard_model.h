#pragma once
// Who spoke in this talk session, newest first: each transmission, the console's own and the
// other members', with when it began (wall clock) and how long it lasted; a transmission still
// going shows as talking. Kept for as long as the session lives, at most kMaxRows rows (the
// oldest go). Fed by CallFigures: a row is inserted when a transmission begins and updated in
// place (dataChanged) when it ends.
// Thread: the thread of the talk session (the UI thread).

#include "call_figures.h"

#include <QAbstractListModel>
#include <QList>

namespace vorlink {

class LastHeardModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 50;

    enum Role {
        UidRole = Qt::UserRole + 1,
        StartedRole,  // QDateTime
        DurationRole, // milliseconds (qint64); 0 while talking
        TalkingRole,  // the transmission is still going
        SentRole,     // the console's own
    };

    struct Entry {
        qint64 uid = 0;
        QString name;
        QDateTime startedAt;
        qint64 durationMs = 0;
        bool talking = true;
        bool sent = false;
        bool operator==(const Entry &) const = default;
    };

    explicit LastHeardModel(QObject *parent = nullptr);
    // Follows `figures` from now on.
    void follow(CallFigures *figures);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Entry> &entries() const { return m_entries; }

    void onStarted(const TransmissionFigures &figures);
    void onEnded(const TransmissionFigures &figures);

private:
    QList<Entry> m_entries;
};

} // namespace vorlink
