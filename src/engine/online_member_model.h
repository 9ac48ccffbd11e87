#pragma once
// The online members of the current talk group, in arrival order, as a list model: the talk
// session keeps it, the talk screen shows it as tiles. A change emits dataChanged for the rows
// it touched only; arrivals append rows, departures remove them.
// Thread: the thread of the talk session (the UI thread).

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace vorlink {

// One online member of the talk group.
struct ONLINE_USER {
    qint64 uid = 0;
    QString name;
    bool isTalking = false;
};

class OnlineMemberModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { UidRole = Qt::UserRole + 1, TalkingRole, SelfRole };

    explicit OnlineMemberModel(QObject *parent = nullptr);

    // The console's own member id: its tile is drawn as the console.
    void setSelfUid(qint64 uid) { m_selfUid = uid; }
    qint64 selfUid() const { return m_selfUid; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ONLINE_USER> &members() const { return m_members; }
    int count() const { return int(m_members.size()); }
    // The row of the first member with `uid`, or -1.
    int rowOf(qint64 uid) const;

    void clear();
    // Appends the member unless one with this uid is listed.
    void enter(qint64 uid, const QString &name);
    // Removes every member with this uid.
    void leave(qint64 uid);
    // The member with this uid talks and takes `name`; every other member stops talking.
    void startSpeaking(qint64 uid, const QString &name);
    // Only the member(s) with this uid talk (the console itself, when it has the floor).
    void onlyTalking(qint64 uid);
    // The first member with this uid stops talking.
    void stopSpeaking(qint64 uid);
    // Every member with this uid stops talking.
    void stopSpeakingAll(qint64 uid);

private:
    void setTalking(int row, bool talking);

    QList<ONLINE_USER> m_members;
    qint64 m_selfUid = 0;
};

} // namespace vorlink
