#pragma once
// The talk server's view of the simulated service's store.
// Thread: the thread that opened the store.

#include "talk_directory.h"

namespace vorlink::sim {

class SimStore;

class StoreTalkDirectory : public TalkDirectory
{
public:
    explicit StoreTalkDirectory(SimStore &store) : m_store(store) {}

    std::optional<TalkMemberInfo> admit(qint64 gid, qint64 uid) override;
    QList<TalkMemberInfo> onlineTerminals() override;

private:
    SimStore &m_store;
};

} // namespace vorlink::sim
