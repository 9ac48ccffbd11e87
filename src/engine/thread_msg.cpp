/*
 * Converts THREAD_CMD values to their member names and back. kNames is indexed by each value's
 * integer, so the textual form, the lookup by name and the enumeration all rest on that table
 * keeping the enumeration's order.
 */
#include "thread_msg.h"

#include <array>

namespace vorlink {

namespace {

// Entry i must name the member whose value is i; a reordered or inserted entry silently mislabels
// every later command.
constexpr std::array<const char *, kThreadCmdCount> kNames = {
    "C_SWITCH_GROUP",
    "C_EXIT",
    "C_REQ_MIC",
    "C_RLS_MIC",
    "C_RECORD_PCM",
    "C_REQ_ENTER_GB_MODE",
    "C_REQ_EXIT_GB_MODE",
    "C_REQ_P2P",
    "C_REQ_EXIT_P2P",
    "S_DISCONNECTED",
    "P_LOGIN_SUCCEED",
    "P_USER_ENTER",
    "P_USER_LEAVE",
    "P_SYNC_ONLINECOUNT",
    "P_USER_START_SPEAKING",
    "P_USER_AUDIO",
    "P_USER_STOP_SPEAKING",
    "P_START_RECORD",
    "P_GB_MODE_ENTER",
    "P_GB_MODE_EXIT",
    "P_P2P_MODE_ENTER",
    "P_P2P_MODE_EXIT",
};

const QString kPrefix = QStringLiteral("THREAD_CMD.");

} // namespace

QString threadCmdName(THREAD_CMD cmd)
{
    const int i = static_cast<int>(cmd);
    // Casts of out-of-range integers to THREAD_CMD would index past the table; they yield an empty
    // name instead.
    if (i < 0 || i >= kThreadCmdCount)
        return {};
    return QString::fromLatin1(kNames[static_cast<std::size_t>(i)]);
}

QString threadCmdText(THREAD_CMD cmd)
{
    const QString name = threadCmdName(cmd);
    return name.isEmpty() ? QString() : kPrefix + name;
}

std::optional<THREAD_CMD> threadCmdFromName(const QString &name)
{
    // Only one leading prefix is stripped: "THREAD_CMD.C_REQ_MIC" and "C_REQ_MIC" both give value
    // 2.
    const QString bare = name.startsWith(kPrefix) ? name.mid(kPrefix.size()) : name;
    for (int i = 0; i < kThreadCmdCount; ++i) {
        if (bare == QLatin1String(kNames[static_cast<std::size_t>(i)]))
            return static_cast<THREAD_CMD>(i);
    }
    return std::nullopt;
}

} // namespace vorlink
