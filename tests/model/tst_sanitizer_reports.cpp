// ThreadSanitizer's suppressions (tests/sanitizers/tsan-qt.supp) name reports that come from
// Qt's own code, which is not built with the sanitizer. A suppression matches any frame of
// either access's stack, so one that names a function our continuations run under hides every
// race of ours inside them. This runs a child with a race planted inside each kind of
// hand-over and expects the report; the same hand-overs without the plant give none.
#include <QProcess>
#include <QTest>

class TestSanitizerReports : public QObject
{
    Q_OBJECT
private slots:
    void plantedRaceIsReported_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("plant");
        for (const char *function :
             {"inAContinuationOnTheFinishingThread", "inAHandOverToTheOwner", "inADeliveredCall",
              "inCallsDeliveredFromSeveralThreadsAtOnce", "inTurnsUnderAMutexAfterStartingAProcess"}) {
            QTest::addRow("%s, planted", function) << QString::fromLatin1(function) << true;
            QTest::addRow("%s, clean", function) << QString::fromLatin1(function) << false;
        }
    }
    void plantedRaceIsReported()
    {
#ifndef __SANITIZE_THREAD__
        QSKIP("built without ThreadSanitizer (the tsan preset builds with it)");
#else
        QFETCH(QString, function);
        QFETCH(bool, plant);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TSAN_OPTIONS"),
                           QStringLiteral("halt_on_error=1:exitcode=66:die_after_fork=0:suppressions=")
                               + QStringLiteral(KV_TSAN_SUPPRESSIONS));
        environment.insert(QStringLiteral("KV_PLANT_RACE"), plant ? QStringLiteral("1") : QStringLiteral("0"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(KV_PLANTED_RACE), {function});
        QVERIFY(child.waitForFinished(600000));
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        if (plant) {
            QVERIFY2(errors.contains(QStringLiteral("WARNING: ThreadSanitizer: data race")),
                     qPrintable(output + errors));
            QVERIFY2(errors.contains(QStringLiteral("plantedWrite")) && errors.contains(QStringLiteral("plantedRead")),
                     qPrintable(errors));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 66);
        } else {
            QVERIFY2(!errors.contains(QStringLiteral("ThreadSanitizer")), qPrintable(errors));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QVERIFY2(child.exitCode() == 0, qPrintable(output + errors));
        }
#endif
    }
};

QTEST_GUILESS_MAIN(TestSanitizerReports)
#include "tst_sanitizer_reports.moc"
