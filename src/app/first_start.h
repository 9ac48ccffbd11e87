#pragma once
// The console's first start, when no deployment file is found anywhere: the operator either
// opens the deployment file they received, which is then kept as the per-user one, or tries the
// demo on the simulated service (vorlink-sim) installed beside the console. No widgets here;
// FirstStartPage shows a FirstStart and forwards the choices. Thread: UI thread.

#include "deployment_settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QProcess;
class QTimer;

namespace vorlink {

namespace first_start {

// The demo account of the simulated service's demo data.
inline constexpr char kDemoEmail[] = "demo@vorlink.test";
inline constexpr char kDemoPassword[] = "vorlink1";

// The console's folder in the per-user config location ("~/.config/vorlink").
QString configFolder();
// The per-user deployment file that DeploymentSettings::locate() finds: configFolder()/deployment.ini.
QString userDeploymentPath();
// Where the demo's service writes its deployment file: configFolder()/demo-deployment.ini. It is
// not one of the places looked at on start, so the next start offers the choices again.
QString demoDeploymentPath();
// Whether `settings` were read from the demo's file (the sign-in screen then shows the demo account).
bool isDemo(const DeploymentSettings &settings);

// The names the files a deployment file names get beside the kept copy.
inline constexpr char kKeptTalkKey[] = "deployment-talk-public.pem";
inline constexpr char kKeptCaFile[] = "deployment-ca.pem";

// Checks the deployment file at `source` and keeps it as userDeploymentPath(): its keys as they
// are, the talk key and the CA file it names copied beside it under the fixed names above (so
// that nothing in the file decides where we write, and the original may be on a removable disk).
// Nothing already in the folder is replaced: an existing deployment.ini, or a key file of that
// name with other content, is an error. Returns the settings read back from the kept copy, or
// nullopt with `error` saying why (the file's own fault, as DeploymentSettings::load names it,
// or what could not be written); on failure nothing of it is left behind.
std::optional<DeploymentSettings> adoptDeploymentFile(const QString &source, QString *error);

} // namespace first_start

// The demo's simulated service: vorlink-sim run in the background on free ports, with its data
// in its own per-user data folder, writing demoDeploymentPath(). Ready once that file can be
// read; it fails when the service ends first or the file is not there in time. The service is
// stopped when this object goes (terminated, killed when it does not end), and by the system
// when this process dies first.
class DemoService : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Starting, Running, Failed };
    static constexpr std::chrono::milliseconds kDefaultReadyLimit{20000};

    // `program` is the vorlink-sim to run; empty: the one beside the console's own program.
    explicit DemoService(const QString &program = {}, QObject *parent = nullptr);
    ~DemoService() override;

    static QString defaultProgram();
    QString program() const { return m_program; }
    // Whether the program is there to be run.
    bool isAvailable() const;

    void setReadyLimit(std::chrono::milliseconds limit) { m_readyLimit = limit; }

    // Starts the service (from Idle or Failed); ready() or failed() follows.
    void start();
    State state() const { return m_state; }
    // The running service's process id, 0 when none.
    qint64 processId() const;
    // Valid once ready.
    const DeploymentSettings &settings() const { return m_settings; }

signals:
    void ready();
    // `error` is for the user: what went wrong, then what the service said on standard error.
    void failed(const QString &error);

private:
    void poll();
    void fail(const QString &error);
    // Ends the service; `wait`: until it has gone (when the console closes), else in the background.
    void stop(bool wait = true);

    QString m_program;
    std::chrono::milliseconds m_readyLimit = kDefaultReadyLimit;
    State m_state = State::Idle;
    QProcess *m_process = nullptr;
    QTimer *m_poll = nullptr;
    QByteArray m_stderr;     // the last few KiB the service wrote there
    QString m_lastReadError; // why the file could not be read yet
    QElapsedTimer m_since;   // since start()
    DeploymentSettings m_settings;
};

// What the first-start screen shows and does. finished() says that DeploymentSettings::current()
// now holds the chosen settings and the sign-in screen may open; the demo's service (if chosen)
// lives as long as this object.
class FirstStart : public QObject {
    Q_OBJECT
public:
    // `simProgram`: see DemoService.
    explicit FirstStart(const QString &simProgram = {}, QObject *parent = nullptr);

    DemoService *demo() const { return m_demo; }
    // The demo's service is starting: no other choice may be made meanwhile.
    bool isBusy() const { return m_demo->state() == DemoService::State::Starting; }
    bool isFinished() const { return m_finished; }
    // The last failure, for the screen; empty when none.
    QString error() const { return m_error; }

    // The operator's file (see first_start::adoptDeploymentFile). False with error() set.
    bool openDeploymentFile(const QString &path);
    // Starts the demo's service; finished() or an error follows.
    void tryDemo();

signals:
    // Busy, the error or finished changed.
    void changed();
    void finished();

private:
    void finish(const DeploymentSettings &settings);
    void setError(const QString &error);

    DemoService *m_demo;
    QString m_error;
    bool m_finished = false;
};

} // namespace vorlink
