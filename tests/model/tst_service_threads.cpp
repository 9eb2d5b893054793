// Service threads stuck in work that does not return (a keyring that never answers, a lookup)
// do not hold a quit: it waits for all of them together, a moment at most, however many there are.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

class TestServiceThreads : public QObject
{
    Q_OBJECT
private slots:
    void quitWaitsAMomentForAllTogether()
    {
        constexpr int stuckSeconds = 60;
        QProcess probe;
        QElapsedTimer sinceQuit;
        qint64 quitMs = -1;
        connect(&probe, &QProcess::readyReadStandardOutput, this, [&] {
            if (probe.readAllStandardOutput().contains("quitting"))
                sinceQuit.start();
        });
        connect(&probe, &QProcess::finished, this, [&] {
            if (sinceQuit.isValid())
                quitMs = sinceQuit.elapsed();
        });
        probe.start(QStringLiteral(KV_SERVICE_THREADS_PROBE), {QStringLiteral("12"), QString::number(stuckSeconds)});
        QVERIFY(probe.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(probe.state() == QProcess::NotRunning, 3 * stuckSeconds * 1000);
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        // Twelve threads waited for one after another, or each time a thread was started, would
        // take a good part of the time their work is stuck for.
        QVERIFY2(quitMs >= 0 && quitMs < stuckSeconds * 1000 / 3, qPrintable(QString::number(quitMs)));
    }
};

QTEST_GUILESS_MAIN(TestServiceThreads)
#include "tst_service_threads.moc"
