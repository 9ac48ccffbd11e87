/*
 * Answers the talk server's questions from the simulated store. admit() checks a sign-in against
 * the group's account and its member rows, and counts sessions for the terminals it brings online.
 * left() drops one session and takes the terminal offline when none remain. onlineTerminals()
 * lists online terminals once per group, and the destructor takes each terminal still counted back
 * offline.
 */
#include "store_talk_directory.h"

#include "data/message_delivery.h"
#include "data/sim_store.h"

using namespace Qt::StringLiterals;

namespace vorlink::sim {

std::optional<TalkMemberInfo> StoreTalkDirectory::admit(qint64 gid, qint64 uid)
{
    const std::optional<Group> group = m_store.group(gid);
    if (!group)
        return std::nullopt;
    // A console's uid is its account id plus the offset: account 12 signs in as 80000012, and only
    // a group of account 12 admits it.
    if (uid > kConsoleUidOffset) {
        if (uid - kConsoleUidOffset != group->accountId)
            return std::nullopt;
        return TalkMemberInfo{gid, uid, {}};
    }
    const std::optional<Rows> rows = m_store.query(
        u"SELECT d.name AS name, d.disabled AS disabled, d.account_id AS account_id FROM group_members m "
        "JOIN devices d ON d.uid = m.uid WHERE m.gid = ? AND m.uid = ?"_s,
        {gid, uid});
    if (!rows || rows->isEmpty())
        return std::nullopt;
    const Row &row = rows->constFirst();
    if (row.value(u"disabled"_s).toInt() != 0 || row.value(u"account_id"_s).toLongLong() != group->accountId)
        return std::nullopt;
    // A store failure here leaves the terminal as it was; the sign-in itself goes on.
    if (const auto it = m_sessions.find(uid); it != m_sessions.end()) {
        ++*it;
    } else if (const auto device = m_store.device(uid); device && device->online <= 0) {
        if (setDeviceOnline(m_store, uid, true, m_clock()))
            m_sessions.insert(uid, 1);
    }
    return TalkMemberInfo{gid, uid, row.value(u"name"_s).toString()};
}

StoreTalkDirectory::~StoreTalkDirectory()
{
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it)
        setDeviceOnline(m_store, it.key(), false, m_clock());
}

void StoreTalkDirectory::left(qint64 gid, qint64 uid)
{
    Q_UNUSED(gid);
    const auto it = m_sessions.find(uid);
    // Uncounted members (consoles, terminals already online before sign-in) are left alone; a
    // count of 2 drops to 1 and the terminal stays online.
    if (it == m_sessions.end() || --*it > 0)
        return;
    m_sessions.erase(it);
    setDeviceOnline(m_store, uid, false, m_clock());
}

QList<TalkMemberInfo> StoreTalkDirectory::onlineTerminals()
{
    QList<TalkMemberInfo> out;
    const std::optional<Rows> rows = m_store.query(
        u"SELECT m.gid AS gid, d.uid AS uid, d.name AS name FROM group_members m JOIN devices d ON d.uid = m.uid "
        "JOIN talk_groups g ON g.id = m.gid WHERE d.online <> 0 AND d.disabled = 0 AND d.account_id = g.account_id "
        "ORDER BY m.gid, m.added, d.uid"_s);
    if (!rows)
        return out;
    for (const Row &row : *rows)
        out.append({row.value(u"gid"_s).toLongLong(), row.value(u"uid"_s).toLongLong(), row.value(u"name"_s).toString()});
    return out;
}

} // namespace vorlink::sim
