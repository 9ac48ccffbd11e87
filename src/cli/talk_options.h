#pragma once
// The command line of vorlink-talk.
// Thread: pure; any thread.

#include <QString>
#include <QStringList>

#include <optional>

namespace vorlink {

struct TalkOptions {
    QString server; // numeric IP address
    int tcpPort = 0;
    int udpPort = 0;
    qint64 aid = 0;
    qint64 uid = 0;
    qint64 gid = 0;
    std::optional<QString> name;
    QString deployment;
    int helloIntervalMs = 30000;
    QString talkFile;
    QString recordFile;
    std::optional<double> exitAfterSeconds;
    bool noReconnect = false;
    bool play = false; // decoded voice through the playback plug-in
    bool mic = false;  // talk from the capture plug-in
    bool talkAtOnce = false; // the floor asked for at the press, the voice kept until the grant
    int reconnectDelayMs = 3000;
    bool help = false;
};

QString talkUsage();

// Parses the arguments after the program name. On failure returns nullopt and an error that
// names the argument at fault.
std::optional<TalkOptions> parseTalkOptions(const QStringList &args, QString *error);

// Helpers shared with the command reader.
std::optional<qint64> parseId(const QString &text);
std::optional<int> parsePort(const QString &text);
bool isNumericAddress(const QString &text);

} // namespace vorlink
