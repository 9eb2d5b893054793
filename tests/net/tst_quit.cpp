// A process that sent requests ends cleanly however the end of its network thread and its exit
// handlers meet: the TLS library's state of that thread is freed once.
#include <QProcess>
#include <QTest>

class TestQuit : public QObject
{
    Q_OBJECT
private slots:
    // The network thread's end is held back (by a preloaded library) until the exit handlers
    // have run. A state freed by both corrupts the allocator, which shows as a crash in most
    // runs but not all: several runs are counted.
    void quitAfterRequestsEndsCleanly()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_HELD_THREAD_END));
        // An address-sanitized build wants its runtime first; the preloaded library brings it.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
        QStringList failed;
        for (int run = 0; run < 6; ++run) {
            QProcess probe;
            probe.setProcessEnvironment(env);
            probe.start(QStringLiteral(KV_QUIT_PROBE), {});
            QVERIFY(probe.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(probe.state() == QProcess::NotRunning, 180000);
            const QByteArray out = probe.readAllStandardOutput().trimmed();
            if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0 || out != "ended")
                failed << QStringLiteral("run %1: %2, exit %3, printed \"%4\": %5")
                              .arg(run)
                              .arg(probe.exitStatus() == QProcess::NormalExit ? "ended" : "crashed")
                              .arg(probe.exitCode())
                              .arg(QString::fromUtf8(out), QString::fromUtf8(probe.readAllStandardError().right(600)));
        }
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestQuit)
#include "tst_quit.moc"
