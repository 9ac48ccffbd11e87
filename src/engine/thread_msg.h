#pragma once
// The messages exchanged between the talk screen and the engine worker.
// THREAD_MSG is a plain value: it is copied across the thread boundary by queued signals and
// never shared. Thread: any.

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace vorlink {

enum class THREAD_CMD : int {
    // commands, screen -> engine
    C_SWITCH_GROUP = 0,
    C_EXIT = 1,
    C_REQ_MIC = 2,
    C_RLS_MIC = 3,
    C_RECORD_PCM = 4,
    C_REQ_ENTER_GB_MODE = 5,
    C_REQ_EXIT_GB_MODE = 6,
    C_REQ_P2P = 7,
    C_REQ_EXIT_P2P = 8,
    // state event, engine -> screen
    S_DISCONNECTED = 9,
    // packet events, engine -> screen
    P_LOGIN_SUCCEED = 10,
    P_USER_ENTER = 11,
    P_USER_LEAVE = 12,
    P_SYNC_ONLINECOUNT = 13,
    P_USER_START_SPEAKING = 14,
    P_USER_AUDIO = 15,
    P_USER_STOP_SPEAKING = 16,
    P_START_RECORD = 17,
    P_GB_MODE_ENTER = 18,
    P_GB_MODE_EXIT = 19,
    P_P2P_MODE_ENTER = 20,
    P_P2P_MODE_EXIT = 21,
};

inline constexpr int kThreadCmdCount = 22;

// The member name alone ("P_LOGIN_SUCCEED"); empty for a value outside the enumeration.
QString threadCmdName(THREAD_CMD cmd);
// The textual form, "THREAD_CMD." followed by the member name.
QString threadCmdText(THREAD_CMD cmd);
// The member whose name is `name` ("C_REQ_MIC" or "THREAD_CMD.C_REQ_MIC").
std::optional<THREAD_CMD> threadCmdFromName(const QString &name);

struct THREAD_MSG {
    THREAD_CMD cmd = THREAD_CMD::C_EXIT;
    std::optional<qint64> aid;
    std::optional<qint64> uid;
    std::optional<qint64> gid;
    std::optional<QString> name;
    QVariant value1; // text, byte array or integer, by cmd; invalid when empty
    std::optional<int> value2;
    std::optional<int> value3;

    THREAD_MSG() = default;
    explicit THREAD_MSG(THREAD_CMD c)
        : cmd(c)
    {
    }

    bool operator==(const THREAD_MSG &) const = default;
};

} // namespace vorlink

Q_DECLARE_METATYPE(vorlink::THREAD_MSG)
