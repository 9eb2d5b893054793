#include "app/InstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

// Failure bound for a probe to answer; a loaded machine may be slow to start processes.
const int answerMs = 30000;

// One start of the probe on a folder, as a separate process.
class Probe
{
public:
    explicit Probe(const QString &folder, int handoverMs = 5000, QStringList prefix = {})
    {
        QStringList command =
            prefix + QStringList{QStringLiteral(KV_INSTANCE_PROBE), folder, QString::number(handoverMs)};
        m_process.start(command.takeFirst(), command);
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QStringList lines()
    {
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Waits for the end of a probe that is expected to end by itself.
    bool finish() { return m_process.waitForFinished(answerMs) && m_process.exitStatus() == QProcess::NormalExit; }
    int exitCode() const { return m_process.exitCode(); }
    void killHard()
    {
        m_process.kill(); // SIGKILL: nothing of the guard gets to clean up
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace

class TestInstanceGuard : public QObject
{
    Q_OBJECT

private slots:
    void aSecondStartHandsOverToTheFirst()
    {
        QTemporaryDir dir;
        Probe first(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(first.lines().contains(QStringLiteral("first")), answerMs);
        for (int start = 1; start <= 2; ++start) {
            Probe second(dir.path());
            QVERIFY(second.finish());
            QCOMPARE(second.exitCode(), 0);
            QCOMPARE(second.lines(), QStringList{QStringLiteral("handed over")});
            QTRY_COMPARE_WITH_TIMEOUT(first.lines().count(QStringLiteral("activated")), start, answerMs);
        }
    }

    void aKilledHoldersGuardDoesNotBlock()
    {
        QTemporaryDir dir;
        {
            Probe killed(dir.path());
            QTRY_VERIFY_WITH_TIMEOUT(killed.lines().contains(QStringLiteral("first")), answerMs);
            killed.killHard();
        }
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("kelvarion.lock")))); // left behind
        Probe next(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(next.lines().contains(QStringLiteral("first")), answerMs);
        // Its channel replaced the killed one's: a third start reaches it.
        Probe third(dir.path());
        QVERIFY(third.finish());
        QCOMPARE(third.lines(), QStringList{QStringLiteral("handed over")});
        QTRY_VERIFY_WITH_TIMEOUT(next.lines().contains(QStringLiteral("activated")), answerMs);
    }

    void separateFoldersRunSideBySide()
    {
        QTemporaryDir one, two;
        Probe a(one.path());
        Probe b(two.path());
        QTRY_VERIFY_WITH_TIMEOUT(a.lines().contains(QStringLiteral("first")), answerMs);
        QTRY_VERIFY_WITH_TIMEOUT(b.lines().contains(QStringLiteral("first")), answerMs);
    }

    // A live holder that never answers (here: this test holding the lock itself) leaves the
    // start nothing to hand over to: it ends with a reason naming the folder.
    void aHolderThatDoesNotAnswerIsAFailure()
    {
        QTemporaryDir dir;
        QLockFile held(dir.filePath(QStringLiteral("kelvarion.lock")));
        QVERIFY(held.tryLock(0));
        Probe second(dir.path(), 1000);
        QVERIFY(second.finish());
        QCOMPARE(second.exitCode(), 1);
        const QStringList lines = second.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("failed: ")), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(dir.path()), qPrintable(lines.first()));
    }

    void aFolderThatCannotHoldTheLockIsAFailure()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("kelvarion"));
        QVERIFY(QDir().mkpath(folder));
        const auto readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(dir.path(), readable));
        QVERIFY(QFile::setPermissions(folder, readable));
        // Permission bits do not hold back root: the probe runs as an ordinary user then.
        QStringList prefix;
        if (geteuid() == 0)
            prefix = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups")};
        Probe start(folder, 1000, prefix);
        QVERIFY(start.finish());
        QCOMPARE(start.exitCode(), 1);
        const QString line = start.lines().value(0);
        QVERIFY2(line.startsWith(QStringLiteral("failed: ")) && line.contains(folder), qPrintable(line));
        QVERIFY(QFile::setPermissions(dir.path(), readable | QFile::WriteOwner));
    }
};

QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_instance_guard.moc"
