/*
 * Turns the vorlink-talk arguments into a TalkOptions value and supplies the help text.
 * parseTalkOptions walks the list once: a flag sets a bool, and every other "--key" takes a value,
 * either after "=" or from the next argument, which is then checked and converted by the small
 * parsers parseId, parsePort and isNumericAddress; the header also offers these to the command
 * reader. The first bad argument stops the parse with nullopt and a message naming it. The
 * required options and the clash of --mic with --talk are checked only after the loop, so argument
 * order never matters for them.
 */
#include "talk_options.h"

#include <QHostAddress>

#include <cmath>

namespace vorlink {

QString talkUsage()
{
    // Also the source of the manual page: the first line after the usage says what the program
    // is, option entries are indented by two and described after two or more blanks.
    return QStringLiteral(
        "Usage: vorlink-talk --server IP --tcp-port N --udp-port N --aid N --uid N --gid N [options]\n"
        "A talk client without windows: joins one talk group of a talk server.\n"
        "\n"
        "It prints every engine event on standard output as one JSON object per line, and reads\n"
        "commands on standard input, one per line:\n"
        "  ptt-down, ptt-up, gb-enter, gb-exit, p2p UID, p2p-exit UID, switch GID [IP TCP UDP], quit\n"
        "The end of input ends the reading of commands, not the run: the run ends on quit, --exit-after,\n"
        "SIGINT or SIGTERM, so standard input may be /dev/null (unattended runs).\n"
        "WAV files are 8000 Hz, mono, 16-bit PCM.\n"
        "\n"
        "Options:\n"
        "  --server IP             The talk server's numeric address.\n"
        "  --tcp-port N            The talk server's TCP port.\n"
        "  --udp-port N            The talk server's UDP port.\n"
        "  --aid N                 The account id of the sign-in.\n"
        "  --uid N                 The member id of the sign-in.\n"
        "  --gid N                 The talk group to join.\n"
        "  --name TEXT             The name the others see.\n"
        "  --deployment FILE       The deployment settings (the talk sign-in key material); without\n"
        "                          it, they are looked for as the console looks for them.\n"
        "  --talk FILE.wav         Once signed in, ask for the floor, send the file in real time, then\n"
        "                          release.\n"
        "  --record FILE.wav       Append the voice heard to a WAV file (valid at any moment).\n"
        "  --play                  Play the voice heard through the playback plug-in\n"
        "                          (wavesink_plugin).\n"
        "  --mic                   Talk, while ptt-down holds the floor, from the capture plug-in\n"
        "                          (wavesource_plugin) instead of --talk.\n"
        "  --talk-at-once          Talk from the press: the voice (the --talk file, --mic or silence)\n"
        "                          is kept from the press until the floor is granted, at most 2 s, and\n"
        "                          sent first; without it the --talk file starts at the grant. A press\n"
        "                          with no grant 3 s after its request is taken as refused and let go.\n"
        "  --exit-after SECONDS    Quit after SECONDS seconds.\n"
        "  --hello-interval-ms N   The keep-alive interval in milliseconds (default 30000).\n"
        "  --no-reconnect          After a disconnection, stop instead of signing in again.\n"
        "  --reconnect-delay-ms N  After a disconnection, sign in again after N ms (default 3000).\n"
        "  -h, --help              Show this help and exit.\n"
        "\n"
        "The plug-ins of --play and --mic are looked for beside this program, in the plug-in folder\n"
        "of its installation and in $VORLINK_PLUGIN_PATH; their devices are chosen by\n"
        "VORLINK_AUDIO_OUT (pulse, null, file:PATH.wav) and VORLINK_AUDIO_IN (pulse, silence,\n"
        "file:PATH.wav).\n");
}

// Only whole decimal numbers that fit an unsigned 32-bit id, 0 to 4294967295, pass; "-1",
// "4294967296", "12a" and "" all give nullopt.
std::optional<qint64> parseId(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < 0 || v > 0xFFFFFFFFLL)
        return std::nullopt;
    return v;
}

// Port 0, anything above 65535 and non-numbers such as "80x" give nullopt.
std::optional<int> parsePort(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 1 || v > 65535)
        return std::nullopt;
    return v;
}

bool isNumericAddress(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text);
}

std::optional<TalkOptions> parseTalkOptions(const QStringList &args, QString *error)
{
    // The message is stored only when the caller passed a place for it, so error may be null.
    auto fail = [&](const QString &why) -> std::optional<TalkOptions> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The options that take a value; any other "--key" that is not one of the flags matched below
    // is reported as unknown.
    const QStringList valued = {QStringLiteral("server"),
                                QStringLiteral("tcp-port"),
                                QStringLiteral("udp-port"),
                                QStringLiteral("aid"),
                                QStringLiteral("uid"),
                                QStringLiteral("gid"),
                                QStringLiteral("name"),
                                QStringLiteral("deployment"),
                                QStringLiteral("hello-interval-ms"),
                                QStringLiteral("talk"),
                                QStringLiteral("record"),
                                QStringLiteral("exit-after"),
                                QStringLiteral("reconnect-delay-ms")};

    TalkOptions o;
    QStringList seen;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString arg = args[i];
        // Help ends the parse at once with what was read so far, so later arguments, even bad ones
        // or missing required ones, are not checked; a bad argument before it has already failed.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.help = true;
            return o;
        }
        if (arg == QLatin1String("--talk-at-once")) {
            o.talkAtOnce = true;
            continue;
        }
        // Flags are not recorded in seen, so repeating one is accepted; "--play=1" does not match
        // here and later fails as the unknown option "play".
        if (arg == QLatin1String("--no-reconnect") || arg == QLatin1String("--play") || arg == QLatin1String("--mic")) {
            (arg == QLatin1String("--no-reconnect") ? o.noReconnect : arg == QLatin1String("--play") ? o.play : o.mic) = true;
            continue;
        }
        // A bare word such as "file.wav" or a short option such as "-x" is refused here.
        if (!arg.startsWith(QLatin1String("--")))
            return fail(QStringLiteral("unexpected argument: %1").arg(arg));
        QString key = arg.mid(2);
        QString value;
        // "--gid=7" splits into key "gid" and value "7"; "--name=" gives an empty value, which is
        // kept as given.
        const qsizetype eq = key.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = key.mid(eq + 1);
            key = key.left(eq);
        }
        // Checked before any value is taken, so an unknown option never swallows the argument
        // after it.
        if (!valued.contains(key))
            return fail(QStringLiteral("unknown option: --%1").arg(key));
        // Without "=", the next argument is the value whatever it looks like: "--name --play"
        // takes "--play" as the name.
        if (eq < 0) {
            if (i + 1 >= args.size())
                return fail(QStringLiteral("--%1 needs a value").arg(key));
            value = args[++i];
        }
        // Checked after the value is read, so "--gid 1 --gid=1" fails as given twice even though
        // both values agree.
        if (seen.contains(key))
            return fail(QStringLiteral("--%1 given twice").arg(key));
        seen.append(key);

        // Messages read like "--tcp-port: not a port number: 0".
        auto bad = [&](const QString &what) { return fail(QStringLiteral("--%1: %2: %3").arg(key, what, value)); };
        if (key == QLatin1String("server")) {
            if (!isNumericAddress(value))
                return bad(QStringLiteral("not a numeric IP address"));
            o.server = value;
        } else if (key == QLatin1String("tcp-port") || key == QLatin1String("udp-port")) {
            const auto port = parsePort(value);
            if (!port)
                return bad(QStringLiteral("not a port number"));
            (key == QLatin1String("tcp-port") ? o.tcpPort : o.udpPort) = *port;
        } else if (key == QLatin1String("aid") || key == QLatin1String("uid") || key == QLatin1String("gid")) {
            const auto id = parseId(value);
            if (!id)
                return bad(QStringLiteral("not an id (0 to 4294967295)"));
            (key == QLatin1String("aid") ? o.aid : key == QLatin1String("uid") ? o.uid : o.gid) = *id;
        } else if (key == QLatin1String("name")) {
            o.name = value;
        } else if (key == QLatin1String("deployment")) {
            o.deployment = value;
        } else if (key == QLatin1String("hello-interval-ms") || key == QLatin1String("reconnect-delay-ms")) {
            bool ok = false;
            const int ms = value.toInt(&ok);
            // Only whole numbers of at least 1 pass: "0", "-5" and "1.5" are refused.
            if (!ok || ms < 1)
                return bad(QStringLiteral("not a positive number of milliseconds"));
            (key == QLatin1String("hello-interval-ms") ? o.helloIntervalMs : o.reconnectDelayMs) = ms;
        } else if (key == QLatin1String("talk")) {
            o.talkFile = value;
        } else if (key == QLatin1String("record")) {
            o.recordFile = value;
        } else if (key == QLatin1String("exit-after")) {
            bool ok = false;
            const double s = value.toDouble(&ok);
            // "2.5" gives two and a half seconds and "0" is accepted; "inf", "nan", negatives and
            // anything above a million seconds are refused.
            if (!ok || !std::isfinite(s) || s < 0 || s > 1e6)
                return bad(QStringLiteral("not a number of seconds"));
            o.exitAfterSeconds = s;
        }
    }

    // Only these six must be present; name, deployment and the others keep the defaults of
    // TalkOptions.
    for (const char *required : {"server", "tcp-port", "udp-port", "aid", "uid", "gid"}) {
        if (!seen.contains(QLatin1String(required)))
            return fail(QStringLiteral("missing --%1").arg(QLatin1String(required)));
    }
    if (o.mic && !o.talkFile.isEmpty())
        return fail(QStringLiteral("--mic and --talk cannot be used together: choose one source of voice"));
    return o;
}

} // namespace vorlink
