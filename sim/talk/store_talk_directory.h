#pragma once
// The talk server's view of the simulated service's store. A terminal admitted to a group has
// signed in to the talk server: from then on it counts as online (and gets its pending task
// messages, see data/message_delivery.h).
// Thread: the thread that opened the store.

#include "talk_directory.h"

#include <functional>

namespace vorlink::sim {

class SimStore;

class StoreTalkDirectory : public TalkDirectory
{
public:
    // `clock`: the service's time in Unix seconds.
    StoreTalkDirectory(SimStore &store, std::function<qint64()> clock) : m_store(store), m_clock(std::move(clock)) {}

    std::optional<TalkMemberInfo> admit(qint64 gid, qint64 uid) override;
    QList<TalkMemberInfo> onlineTerminals() override;

private:
    SimStore &m_store;
    std::function<qint64()> m_clock;
};

} // namespace vorlink::sim
