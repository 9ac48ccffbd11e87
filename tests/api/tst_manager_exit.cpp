// The web API client at the end of a run. Requests still in flight when the application ends
// answer their callers (as failures), and nothing of the network runs on into the process's
// exit, where Qt's network thread used to go on reconnecting among globals already destroyed
// (a crash, now and then, or a process that never ended). Each case is a run of its own.

#include <QProcess>
#include <QTest>

class TestManagerExit : public QObject {
    Q_OBJECT
private slots:
    void endsWithRequestsInFlight_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("server gone just before") << QStringLiteral("close");
        QTest::newRow("server still holding them") << QStringLiteral("keep");
    }
    void endsWithRequestsInFlight()
    {
        QFETCH(QString, server);
        QProcess run;
        run.start(QStringLiteral(EXIT_FIXTURE), {server});
        QVERIFY(run.waitForFinished(120000));
        const QByteArray err = run.readAllStandardError();
        QVERIFY2(run.exitStatus() == QProcess::NormalExit, err.constData());
        QVERIFY2(run.exitCode() == 0, err.constData());
        QCOMPARE(run.readAllStandardOutput(), QByteArray("answered 5\nthreads left 0\n"));
    }
};

QTEST_GUILESS_MAIN(TestManagerExit)
#include "tst_manager_exit.moc"
