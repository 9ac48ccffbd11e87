#pragma once
// The talk server's view of the simulated service's store. A terminal that was offline and signs
// in to the talk server comes online (and gets its pending task messages, see
// data/message_delivery.h) until its last session ends; terminals the store already has online
// stay as they are.
// Thread: the thread that opened the store.

#include "talk_directory.h"

#include <QHash>

#include <functional>

namespace vorlink::sim {

class SimStore;

class StoreTalkDirectory : public TalkDirectory
{
public:
    // `clock`: the service's time in Unix seconds.
    StoreTalkDirectory(SimStore &store, std::function<qint64()> clock) : m_store(store), m_clock(std::move(clock)) {}
    // Terminals still signed in go back offline.
    ~StoreTalkDirectory() override;

    std::optional<TalkMemberInfo> admit(qint64 gid, qint64 uid) override;
    QList<TalkMemberInfo> onlineTerminals() override;
    void left(qint64 gid, qint64 uid) override;

private:
    SimStore &m_store;
    std::function<qint64()> m_clock;
    // Sessions of the terminals that came online by signing in.
    QHash<qint64, int> m_sessions;
};

} // namespace vorlink::sim
