// A run of the web API client that ends with requests still in flight, as a run of the console
// or of an end-to-end test does when it ends while waiting for the service. A loopback server
// holds every request unanswered; with "close" it goes away once it has them all (as a service
// started in-process does just before the application ends), with "keep" it is still holding
// them then. The application ends at once after that.
// Prints "answered N": how many of the callers heard back, and "threads left N": how many threads
// started during the run still run after the application object is gone (given a few seconds to
// leave once finished). Exits with 1 when the run could not be set up.

#include "deployment_settings.h"
#include "manager.h"
#include "test_http_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>

using namespace vorlink;

namespace {

QSet<QString> runningThreads()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

template<typename T>
QCoro::Task<void> countAnswer(QCoro::Task<T> request, int *answered)
{
    co_await std::move(request);
    ++*answered;
}

} // namespace

int main(int argc, char *argv[])
{
    int answered = 0;
    QSet<QString> before;
    {
        QCoreApplication app(argc, argv);
        const bool serverGoesFirst = app.arguments().value(1) == QLatin1String("close");
        before = runningThreads();

        auto server = std::make_unique<TestHttpServer>();
        server->handler = [](const TestRequest &) {
            TestResponse never = TestResponse::json(R"({"ret":0})");
            never.delayMs = 600000;
            return never;
        };
        QTemporaryDir dir;
        if (!server->listen() || !dir.isValid())
            return 1;
        DeploymentSettings settings;
        settings.apiOrigin = QUrl(server->origin());
        settings.webOrigin = settings.apiOrigin;
        DeploymentSettings::setCurrent(settings);

        Manager::init();
        Manager *m = Manager::_getInstance();
        const QString api = Manager::GET_API_URL(QStringLiteral("getUserGroupList"));
        countAnswer(m->getURL(api), &answered);
        countAnswer(m->getURL(api), &answered);
        countAnswer(m->postURL(api, QJsonObject{{QStringLiteral("id"), 1}}), &answered);
        countAnswer(m->getContentFromURL(server->origin() + QStringLiteral("/page.txt")), &answered);
        countAnswer(m->downloadFile(server->origin() + QStringLiteral("/file.bin"), dir.filePath(QStringLiteral("file.bin"))),
                    &answered);
        constexpr int kRequests = 5;

        const QDeadlineTimer limit(30000);
        while (server->requests.size() < kRequests && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (server->requests.size() < kRequests) {
            std::fprintf(stderr, "the server got %d of %d requests\n", int(server->requests.size()), kRequests);
            return 1;
        }
        if (serverGoesFirst)
            server.reset();
    }
    // A thread that has finished may take a moment more to leave the process.
    QSet<QString> left = runningThreads() - before;
    for (const QDeadlineTimer limit(10000); !left.isEmpty() && !limit.hasExpired(); left = runningThreads() - before)
        QThread::msleep(5);
    std::printf("answered %d\nthreads left %d\n", answered, int(left.size()));
    return 0;
}
