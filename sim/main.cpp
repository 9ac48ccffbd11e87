// vorlink-sim: the simulated PoC service (web API, pages, files; the talk server comes beside it).
#include "data/demo_data.h"
#include "sim_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Self-pipe for signals: the handler writes to end 1 and a QSocketNotifier on end 0 wakes the
// event loop; both stay -1 until socketpair succeeds in main.
int g_signalPipe[2] = {-1, -1};

// Runs inside the signal handler, so it only does a write(2) of one byte; the notifier's slot then
// quits the event loop outside the handler. A failed write is ignored because there is nothing
// more a handler can do.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// Returns true and leaves *out alone when the option is absent, so the SimConfig default stays.
// "70000" fails the 65535 check and "abc" fails toUInt; "0" is accepted and means any free port.
bool readPort(const QCommandLineParser &p, const QString &name, quint16 *out, QString *error)
{
    if (!p.isSet(name))
        return true;
    bool ok = false;
    const uint v = p.value(name).toUInt(&ok);
    if (!ok || v > 65535) {
        *error = u"--%1: not a port number: %2"_s.arg(name, p.value(name));
        return false;
    }
    *out = static_cast<quint16>(v);
    return true;
}

} // namespace

// Exits with 2 on a bad option and 1 when the service cannot start or write its deployment file;
// otherwise returns the event loop's result.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vorlink-sim"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(VORLINK_VERSION));

    QCommandLineParser parser;
    // The first line names the service in its manual page; the paragraph after it describes it.
    parser.setApplicationDescription(
        u"The simulated PoC service: web API, map pages, GPS logs and recordings.\n"
        "\n"
        "It serves on this computer what a console talks to: the web API and its pages, and a talk\n"
        "server whose simulated terminals talk, move and answer calls, for a first start, for\n"
        "demonstrations and training, and for tests. A new database holds the demo account\n"
        "demo@vorlink.test (password vorlink1); --write-deployment writes the deployment file that\n"
        "points a console at the service."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {u"listen"_s, u"Address to listen on (default 127.0.0.1)."_s, u"ADDR"_s},
        {u"http-port"_s, u"Port of the web API and pages (default 29480, 0 = any)."_s, u"N"_s},
        {u"web-port"_s, u"With --tls: port of the plain HTTP pages (default 29481)."_s, u"N"_s},
        {u"talk-tcp-port"_s, u"TCP port of the talk server (default 29490)."_s, u"N"_s},
        {u"talk-udp-port"_s, u"UDP port of the talk server (default 29491)."_s, u"N"_s},
        {u"talk-login-key"_s, u"The talk server's sign-in key K (default 1234567890123)."_s, u"K"_s},
        {u"db"_s, u"Database file, or :memory: (default: in the per-user data folder)."_s, u"FILE"_s},
        {u"seed"_s, u"demo (default): demo accounts and data in a new database; empty: none; fleet: demo and an account with 10000 terminals."_s, u"demo|empty|fleet"_s},
        {u"write-deployment"_s, u"Write the console's deployment file for this service."_s, u"FILE"_s},
        {u"tls"_s, u"Serve the web API over HTTPS with a private CA created beside the database."_s},
        {u"map-tiles"_s, u"Map tile address with {z}, {x}, {y} for the map pages (default: none)."_s, u"URL"_s},
        {u"quiet"_s, u"Print nothing but errors."_s},
        {u"no-chatter"_s, u"The simulated terminals stay silent (they still answer point-to-point calls)."_s},
        {u"talk-floor-limit"_s, u"Seconds a member may hold the floor (default 60)."_s, u"S"_s},
        {u"talk-silence-limit"_s, u"Seconds of silence after which a talk client is dropped (default 90)."_s, u"S"_s},
        {u"file-encoding"_s, u"Serve GPS logs, recordings and recording size checks in this content coding to clients that accept it (default identity)."_s, u"identity|gzip|deflate"_s},
    });
    // process() handles --help and --version itself and ends the program on unknown options, so
    // the checks below see only known options.
    parser.process(app);

    vorlink::sim::SimConfig config;
    QString error;
    if (parser.isSet(u"listen"_s) && !config.listen.setAddress(parser.value(u"listen"_s))) {
        std::fprintf(stderr, "vorlink-sim: --listen: not an address: %s\n", qPrintable(parser.value(u"listen"_s)));
        return 2;
    }
    // The || chain stops at the first bad port, so error holds exactly that option's message.
    if (!readPort(parser, u"http-port"_s, &config.httpPort, &error) || !readPort(parser, u"web-port"_s, &config.webPort, &error)
        || !readPort(parser, u"talk-tcp-port"_s, &config.talkTcpPort, &error)
        || !readPort(parser, u"talk-udp-port"_s, &config.talkUdpPort, &error)) {
        std::fprintf(stderr, "vorlink-sim: %s\n", qPrintable(error));
        return 2;
    }
    if (parser.isSet(u"talk-login-key"_s)) {
        bool ok = false;
        config.talkLoginKey = parser.value(u"talk-login-key"_s).toLongLong(&ok);
        if (!ok) {
            std::fprintf(stderr, "vorlink-sim: --talk-login-key: not a whole number\n");
            return 2;
        }
    }
    // Each pair binds an option name to the millisecond field it fills, so both limits share one
    // check. "2.5" becomes 2500 ms; the 86400-second ceiling keeps 86,400,000 ms inside int.
    for (const auto &[name, out] : {std::pair{u"talk-floor-limit"_s, &config.floorLimitMs},
                                    std::pair{u"talk-silence-limit"_s, &config.silenceLimitMs}}) {
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        const double seconds = parser.value(name).toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > 86400) {
            std::fprintf(stderr, "vorlink-sim: --%s: seconds between 0 and 86400\n", qPrintable(name));
            return 2;
        }
        *out = static_cast<int>(seconds * 1000);
    }
    if (parser.isSet(u"file-encoding"_s)) {
        const auto coding = vorlink::sim::fileCodingFromName(parser.value(u"file-encoding"_s));
        if (!coding) {
            std::fprintf(stderr, "vorlink-sim: --file-encoding: identity, gzip or deflate, not %s\n",
                         qPrintable(parser.value(u"file-encoding"_s)));
            return 2;
        }
        config.fileCoding = *coding;
    }
    config.chatter = !parser.isSet(u"no-chatter"_s);
    // An unset --seed gives an empty string, which counts as demo; fleet also keeps the demo data
    // and adds the fleet account.
    const QString seed = parser.value(u"seed"_s);
    if (!seed.isEmpty() && seed != u"demo"_s && seed != u"empty"_s && seed != u"fleet"_s) {
        std::fprintf(stderr, "vorlink-sim: --seed: demo, empty or fleet, not %s\n", qPrintable(seed));
        return 2;
    }
    config.seedDemo = seed != u"empty"_s;
    if (seed == u"fleet"_s)
        config.fleetTerminals = vorlink::sim::kFleetTerminals;
    config.tls = parser.isSet(u"tls"_s);
    config.mapTiles = parser.value(u"map-tiles"_s);
    config.dbPath = parser.value(u"db"_s);
    // The default database sits in the per-user data folder; SimService::start creates that folder
    // when it is missing.
    if (config.dbPath.isEmpty())
        config.dbPath = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                            .filePath(u"vorlink/sim/vorlink-sim.sqlite"_s);

    // The pipe is made before sigaction installs the handler, so the handler never writes to -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        std::fprintf(stderr, "vorlink-sim: cannot set up signal handling\n");
        return 1;
    }
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by SIGINT or SIGTERM resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    // The inner scope destroys the service, and with it its listeners and store, before the pipe
    // is closed and "stopped" is printed.
    int rc = 0;
    {
        vorlink::sim::SimService service(config);
        if (!service.start(&error)) {
            std::fprintf(stderr, "vorlink-sim: %s\n", qPrintable(error));
            return 1;
        }
        const QString deployment = parser.value(u"write-deployment"_s);
        if (!deployment.isEmpty()) {
            // Written only after start, since the origins and the talk ports chosen for port 0 are
            // known only then.
            if (!service.writeDeployment(deployment, &error)) {
                std::fprintf(stderr, "vorlink-sim: %s\n", qPrintable(error));
                return 1;
            }
        }
        if (!parser.isSet(u"quiet"_s)) {
            QString text = service.summary();
            if (!deployment.isEmpty())
                text += u"Deployment file: %1 (start the console with --deployment %1)\n"_s.arg(deployment);
            std::fputs(text.toLocal8Bit().constData(), stdout);
            std::fflush(stdout);
        }
        // Runs until a signal byte arrives on the pipe and the notifier calls quit().
        rc = app.exec();
    }
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    if (!parser.isSet(u"quiet"_s))
        std::fputs("vorlink-sim stopped.\n", stdout);
    return rc;
}
