#pragma once
// What the talk server needs to know about accounts, terminals and groups, kept apart from the
// store so that the server can be tested and reused on its own.
// Thread: the talk server's thread (the store behind it belongs to that thread).

#include <QList>
#include <QString>

#include <optional>

namespace vorlink::sim {

// Consoles sign in with the member id of their account: account id + this offset.
inline constexpr qint64 kConsoleUidOffset = 80000000;

struct TalkMemberInfo {
    qint64 gid = 0;
    qint64 uid = 0;
    QString name;       // the terminal's name; empty for a console (it names itself at sign-in)
};

class TalkDirectory
{
public:
    virtual ~TalkDirectory() = default;
    // The member uid may join group gid: the group's own console (its account's id + the
    // offset) or a terminal in the group that is not disabled. nullopt when it may not.
    virtual std::optional<TalkMemberInfo> admit(qint64 gid, qint64 uid) = 0;
    // The terminals that are online, once per group they belong to.
    virtual QList<TalkMemberInfo> onlineTerminals() = 0;
    // A member that admit() let in has left the group (its session ended or was replaced).
    virtual void left(qint64 gid, qint64 uid)
    {
        Q_UNUSED(gid);
        Q_UNUSED(uid);
    }
};

} // namespace vorlink::sim
