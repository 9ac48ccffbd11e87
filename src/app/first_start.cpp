#include "first_start.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <csignal>
#include <utility>

#include <sys/prctl.h>
#include <unistd.h>

namespace vorlink {

namespace first_start {

QString configFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("vorlink"));
}

QString userDeploymentPath()
{
    return QDir(configFolder()).filePath(QStringLiteral("deployment.ini"));
}

QString demoDeploymentPath()
{
    return QDir(configFolder()).filePath(QStringLiteral("demo-deployment.ini"));
}

bool isDemo(const DeploymentSettings &settings)
{
    return !settings.filePath.isEmpty() &&
           QFileInfo(settings.filePath).absoluteFilePath() == QFileInfo(demoDeploymentPath()).absoluteFilePath();
}

namespace {

// Creates `path` with `bytes`, or accepts a file already there with exactly these bytes (the
// same key kept before). Anything else there is left alone and is an error. `created` names the
// file when this call made it.
bool placeFile(const QString &path, const QByteArray &bytes, bool *created, QString *error)
{
    *created = false;
    QFile file(path);
    // NewOnly: never replaces a file that appeared since anything was checked.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *created = true;
        const bool ok = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        if (!ok || file.error() != QFileDevice::NoError) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            return false;
        }
        return true;
    }
    if (QFileInfo::exists(path)) {
        QFile old(path);
        if (old.open(QIODevice::ReadOnly) && old.size() == bytes.size() && old.readAll() == bytes)
            return true;
        *error = QStringLiteral("%1: a file of that name is already there; it was left as it is").arg(path);
        return false;
    }
    *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
}

// A value as DeploymentSettings::load reads it: QSettings splits at commas; put them together.
QString iniText(const QVariant &value)
{
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
}

} // namespace

std::optional<DeploymentSettings> adoptDeploymentFile(const QString &source, QString *error)
{
    QString why;
    const std::optional<DeploymentSettings> checked = DeploymentSettings::load(source, &why);
    auto failed = [&](const QString &text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (!checked)
        return failed(why);

    const QString folder = configFolder();
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("cannot create %1").arg(folder));
    const QString target = userDeploymentPath();
    if (QFileInfo::exists(target))
        return failed(QStringLiteral("%1: a file of that name is already there; it was left as it is").arg(target));

    // Undone on failure: only what this call created.
    QStringList created;
    auto undo = [&created] {
        for (const QString &path : std::as_const(created))
            QFile::remove(path);
    };
    // The bytes the check read, not the files again: what was checked is what is kept.
    const QList<std::pair<QString, QByteArray>> files = [&] {
        QList<std::pair<QString, QByteArray>> list{{QString::fromLatin1(kKeptTalkKey), checked->talkPublicKeyPem}};
        if (!checked->tlsCaFile.isEmpty())
            list.append({QString::fromLatin1(kKeptCaFile), checked->tlsCaPem});
        return list;
    }();
    for (const auto &[name, bytes] : files) {
        bool made = false;
        const QString path = QDir(folder).filePath(name);
        const bool ok = placeFile(path, bytes, &made, &why);
        if (made)
            created.append(path);
        if (!ok) {
            undo();
            return failed(why);
        }
    }

    // Written under a name of its own, then moved into place without replacing anything.
    QTemporaryFile draft(QDir(folder).filePath(QStringLiteral("deployment.ini.XXXXXX")));
    if (!draft.open()) {
        undo();
        return failed(QStringLiteral("cannot write in %1: %2").arg(folder, draft.errorString()));
    }
    draft.close();
    {
        const QSettings in(checked->filePath, QSettings::IniFormat);
        QSettings out(draft.fileName(), QSettings::IniFormat);
        const QStringList keys = in.allKeys();
        for (const QString &key : keys)
            out.setValue(key, iniText(in.value(key)));
        out.setValue(QStringLiteral("talk/publicKeyFile"), QString::fromLatin1(kKeptTalkKey));
        if (!checked->tlsCaFile.isEmpty())
            out.setValue(QStringLiteral("tls/caFile"), QString::fromLatin1(kKeptCaFile));
        out.sync();
        if (out.status() != QSettings::NoError) {
            undo();
            return failed(QStringLiteral("cannot write %1").arg(draft.fileName()));
        }
    }
    if (!QFile::rename(draft.fileName(), target)) {
        undo();
        return failed(QStringLiteral("cannot write %1 (is a file of that name there now?)").arg(target));
    }
    created.append(target);

    std::optional<DeploymentSettings> kept = DeploymentSettings::load(target, &why);
    if (!kept) {
        undo();
        return failed(why);
    }
    return kept;
}

} // namespace first_start

namespace {

// What the service wrote on standard error is shown with a failure; only its end is kept.
constexpr qsizetype kStderrKept = 4096;
constexpr int kPollMs = 100;
// How long the service may take to end on SIGTERM before it is killed.
constexpr int kStopGraceMs = 5000;

QString withDetail(const QString &headline, const QString &detail)
{
    const QString d = detail.trimmed();
    return d.isEmpty() ? headline : headline + QLatin1Char('\n') + d;
}

} // namespace

DemoService::DemoService(const QString &program, QObject *parent)
    : QObject(parent)
    , m_program(program.isEmpty() ? defaultProgram() : program)
    , m_poll(new QTimer(this))
{
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &DemoService::poll);
}

DemoService::~DemoService()
{
    stop();
}

QString DemoService::defaultProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vorlink-sim"));
}

bool DemoService::isAvailable() const
{
    const QFileInfo info(m_program);
    return info.isFile() && info.isExecutable();
}

qint64 DemoService::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void DemoService::start()
{
    if (m_state == State::Starting || m_state == State::Running)
        return;
    stop();
    m_stderr.clear();
    m_lastReadError.clear();
    if (!isAvailable()) {
        //% "The demo needs the simulated service, vorlink-sim, installed beside the console: %1 is not there."
        fail(qtTrId("first_demo_missing").arg(m_program));
        return;
    }
    // A file left by an earlier demo names ports nobody serves now: only the new one may count.
    const QString file = first_start::demoDeploymentPath();
    if (!QDir().mkpath(first_start::configFolder()) || (QFileInfo::exists(file) && !QFile::remove(file))) {
        //% "The demo's settings cannot be written to %1."
        fail(qtTrId("first_demo_no_folder").arg(file));
        return;
    }

    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    m_process->setArguments({QStringLiteral("--http-port"), QStringLiteral("0"), QStringLiteral("--web-port"),
                             QStringLiteral("0"), QStringLiteral("--talk-tcp-port"), QStringLiteral("0"),
                             QStringLiteral("--talk-udp-port"), QStringLiteral("0"),
                             QStringLiteral("--write-deployment"), file, QStringLiteral("--quiet")});
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardInputFile(QProcess::nullDevice());
    // The service must not outlive a console that dies without closing: the system sends it
    // SIGTERM when this process goes (and at once when it went before the service began).
    const pid_t console = ::getpid();
    m_process->setChildProcessModifier([console] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != console)
            ::_exit(1);
    });
    connect(m_process, &QProcess::readyReadStandardError, this, [this] {
        m_stderr += m_process->readAllStandardError();
        if (m_stderr.size() > kStderrKept)
            m_stderr = m_stderr.right(kStderrKept);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            //% "The simulated service could not be started."
            fail(withDetail(qtTrId("first_demo_not_started"), m_process->errorString()));
    });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        m_stderr += m_process->readAllStandardError();
        const QString said = QString::fromLocal8Bit(m_stderr.right(kStderrKept));
        if (status == QProcess::NormalExit)
            //% "The simulated service stopped (exit code %1)."
            fail(withDetail(qtTrId("first_demo_ended").arg(exitCode), said));
        else
            //% "The simulated service ended unexpectedly."
            fail(withDetail(qtTrId("first_demo_crashed"), said));
    });
    m_state = State::Starting;
    m_since.start();
    m_process->start();
    if (m_state == State::Starting)
        m_poll->start();
}

void DemoService::poll()
{
    if (m_state != State::Starting) {
        m_poll->stop();
        return;
    }
    const QString file = first_start::demoDeploymentPath();
    if (QFileInfo(file).size() > 0) {
        QString error;
        if (const std::optional<DeploymentSettings> settings = DeploymentSettings::load(file, &error)) {
            m_settings = *settings;
            m_state = State::Running;
            m_poll->stop();
            emit ready();
            return;
        }
        // Perhaps still being written: read again on the next turn.
        m_lastReadError = error;
    }
    if (m_since.hasExpired(m_readyLimit.count())) {
        const QString said = QString::fromLocal8Bit(m_stderr);
        //% "The simulated service was not ready within %1 seconds."
        fail(withDetail(qtTrId("first_demo_timeout").arg((m_readyLimit.count() + 999) / 1000),
                        m_lastReadError + QLatin1Char('\n') + said));
    }
}

void DemoService::fail(const QString &error)
{
    stop(false);
    m_state = State::Failed;
    emit failed(error);
}

void DemoService::stop(bool wait)
{
    m_poll->stop();
    if (m_state != State::Failed)
        m_state = State::Idle;
    QProcess *process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        // Possibly inside one of its own signals.
        process->deleteLater();
        return;
    }
    // It stops cleanly on SIGTERM (its database stays whole); a service that does not is killed.
    process->terminate();
    if (wait) {
        if (!process->waitForFinished(kStopGraceMs)) {
            process->kill();
            process->waitForFinished(kStopGraceMs);
        }
        process->deleteLater();
        return;
    }
    // The screen goes on meanwhile (a service busy filling its database answers late); the
    // process object goes once the service has.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QTimer::singleShot(kStopGraceMs, process, [process] { process->kill(); });
}

FirstStart::FirstStart(const QString &simProgram, QObject *parent)
    : QObject(parent)
    , m_demo(new DemoService(simProgram, this))
{
    connect(m_demo, &DemoService::ready, this, [this] { finish(m_demo->settings()); });
    connect(m_demo, &DemoService::failed, this, [this](const QString &error) { setError(error); });
}

bool FirstStart::openDeploymentFile(const QString &path)
{
    if (isBusy() || m_finished)
        return false;
    QString detail;
    const std::optional<DeploymentSettings> kept = first_start::adoptDeploymentFile(path, &detail);
    if (!kept) {
        //% "This deployment file cannot be used:"
        setError(withDetail(qtTrId("first_open_bad"), detail));
        return false;
    }
    finish(*kept);
    return true;
}

void FirstStart::tryDemo()
{
    if (isBusy() || m_finished)
        return;
    m_error.clear();
    m_demo->start();
    emit changed();
}

void FirstStart::finish(const DeploymentSettings &settings)
{
    DeploymentSettings::setCurrent(settings);
    m_finished = true;
    m_error.clear();
    emit changed();
    emit finished();
}

void FirstStart::setError(const QString &error)
{
    m_error = error;
    emit changed();
}

} // namespace vorlink
