// The microphone permission over the capture plug-in's channel, with a handler of the test in
// place of the plug-in.
#include "method_channel.h"
#include "microphone_permission.h"

#include <QTest>

#include <QCoro/QCoroTask>

using namespace vorlink;

// Each row installs a handler on the capture plug-in's channel that answers the permission calls
// as its columns say. It then checks both the result of the permission check and which calls
// reached the handler.
class TestMicrophonePermission : public QObject {
    Q_OBJECT
private slots:
    void checkPermission_data();
    void checkPermission();
};

void TestMicrophonePermission::checkPermission_data()
{
    QTest::addColumn<QString>("has");     // "true", "false", "error", "none" (no handler), "text"
    QTest::addColumn<QString>("request"); // the same kinds
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QStringList>("calls");
    // Used by every row whose first answer is not a plain true, so the check goes on to ask for
    // the permission.
    const QStringList both{QStringLiteral("hasPermission"), QStringLiteral("requestPermission")};
    // When hasPermission answers true, the check stops there: requestPermission is never called.
    QTest::newRow("granted") << "true" << "false" << true << QStringList{QStringLiteral("hasPermission")};
    QTest::newRow("asked and granted") << "false" << "true" << true << both;
    QTest::newRow("asked and denied") << "false" << "false" << false << both;
    // An error, a non-boolean answer ("yes") or a not-implemented reply to either call counts as
    // not granted, and both calls are still made.
    QTest::newRow("errors") << "error" << "error" << false << both;
    QTest::newRow("not a boolean") << "text" << "text" << false << both;
    QTest::newRow("not implemented") << "none" << "none" << false << both;
    // "absent" skips installing a handler, so nothing is seen and the check gives false.
    QTest::newRow("no plug-in") << "absent" << "absent" << false << QStringList{};
}

void TestMicrophonePermission::checkPermission()
{
    QFETCH(QString, has);
    QFETCH(QString, request);
    QFETCH(bool, granted);
    QFETCH(QStringList, calls);
    const MethodChannel plugin(QStringLiteral("wavesource"));
    QStringList seen;
    if (has != QStringLiteral("absent")) {
        plugin.setMethodCallHandler([&](const QString &method, const QVariant &, const MethodChannel::ResultCallback &reply) {
            seen.append(method);
            // hasPermission takes its answer from the has column; any other method takes it from
            // the request column.
            const QString kind = method == QStringLiteral("hasPermission") ? has : request;
            if (kind == QStringLiteral("true") || kind == QStringLiteral("false"))
                reply(MethodResult::success(kind == QStringLiteral("true")));
            else if (kind == QStringLiteral("text"))
                reply(MethodResult::success(QStringLiteral("yes")));
            else if (kind == QStringLiteral("error"))
                reply(MethodResult::error(QStringLiteral("denied")));
            else
                reply(MethodResult::notImplemented());
        });
    }
    // waitFor turns the event loop until the coroutine ends, so the handler's replies are
    // delivered.
    QCOMPARE(QCoro::waitFor(microphone::checkMicphonePermission()), granted);
    QCOMPARE(seen, calls);
    // Cleared so a later row does not reach this handler, which captures this function's locals by
    // reference.
    plugin.setMethodCallHandler(nullptr);
}

// No widgets are made here, so the application runs without a GUI.
QTEST_GUILESS_MAIN(TestMicrophonePermission)
#include "tst_microphone_permission.moc"
