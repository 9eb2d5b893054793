#include "app/InstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

// Failure bound for a probe to answer; a loaded machine may be slow to start processes.
const int answerMs = 30000;

// One start of the probe on a folder, as a separate process.
class Probe
{
public:
    explicit Probe(const QString &folder, int handoverMs = 5000, QStringList prefix = {},
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QStringList command =
            prefix + QStringList{QStringLiteral(KV_INSTANCE_PROBE), folder, QString::number(handoverMs)};
        m_process.setProcessEnvironment(environment);
        m_process.start(command.takeFirst(), command);
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGCONT); // a frozen probe ends too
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
    qint64 pid() const { return m_process.processId(); }
    // Its event loop stops as a hung GUI thread's would; the kernel still accepts connections.
    void freeze() { ::kill(pid_t(pid()), SIGSTOP); }
    void thaw() { ::kill(pid_t(pid()), SIGCONT); }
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

    // A live holder that never listens (here: this test holding the lock itself) leaves the
    // start nothing to hand over to: it names the holder's process id.
    void aHolderThatDoesNotListenIsNamed()
    {
        QTemporaryDir dir;
        QLockFile held(dir.filePath(QStringLiteral("kelvarion.lock")));
        QVERIFY(held.tryLock(0));
        Probe second(dir.path(), 1000);
        QVERIFY(second.finish());
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(second.lines(),
                 QStringList{QStringLiteral("not responding: %1").arg(QCoreApplication::applicationPid())});
    }

    // A holder whose event loop is stopped still has its socket accept the connection; only
    // an answer proves the hand-over, so the second start names the frozen one.
    void aFrozenHolderIsNamedNotTakenForAnAnswer()
    {
        QTemporaryDir dir;
        Probe first(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(first.lines().contains(QStringLiteral("first")), answerMs);
        first.freeze();
        Probe second(dir.path(), 1500);
        QVERIFY(second.finish());
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(second.lines(), QStringList{QStringLiteral("not responding: %1").arg(first.pid())});
        first.thaw();
        // Once it runs again, it answers the next start.
        Probe third(dir.path());
        QVERIFY(third.finish());
        QCOMPARE(third.lines(), QStringList{QStringLiteral("handed over")});
    }

    // The instance is found by its library file, whatever the environment says about where
    // sockets live: one start without XDG_RUNTIME_DIR, the other with it.
    void startsFindEachOtherWithAndWithoutARuntimeFolder()
    {
        QTemporaryDir dir, runtime;
        QProcessEnvironment without = QProcessEnvironment::systemEnvironment();
        without.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcessEnvironment with = without;
        with.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        for (const auto &[firstEnvironment, secondEnvironment] : {std::pair{without, with}, std::pair{with, without}}) {
            Probe first(dir.path(), 5000, {}, firstEnvironment);
            QTRY_VERIFY_WITH_TIMEOUT(first.lines().contains(QStringLiteral("first")), answerMs);
            Probe second(dir.path(), 5000, {}, secondEnvironment);
            QVERIFY(second.finish());
            QCOMPARE(second.lines(), QStringList{QStringLiteral("handed over")});
            QTRY_VERIFY_WITH_TIMEOUT(first.lines().contains(QStringLiteral("activated")), answerMs);
        }
    }

    // Two data folders whose library files are links to one file are one library: only one
    // instance runs on it. A folder linked to another is the same folder.
    void foldersLinkedToOneLibraryShareOneInstance_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("both files link to a third") << "files";
        QTest::newRow("one file links to the other folder's") << "file";
        QTest::newRow("one folder links to the other") << "folder";
    }

    void foldersLinkedToOneLibraryShareOneInstance()
    {
        QFETCH(QString, layout);
        QTemporaryDir dir;
        const QString one = dir.filePath(QStringLiteral("one")), two = dir.filePath(QStringLiteral("two"));
        const QString library = dir.filePath(QStringLiteral("shared/library.sqlite"));
        QVERIFY(QDir().mkpath(one) && QDir().mkpath(QFileInfo(library).path()));
        QVERIFY(QFile(library).open(QIODevice::WriteOnly));
        if (layout == QLatin1String("folder")) {
            QVERIFY(QFile::link(one, two));
        } else {
            QVERIFY(QDir().mkpath(two));
            QString target = library;
            if (layout == QLatin1String("files")) {
                QVERIFY(QFile::link(library, one + QStringLiteral("/kelvarion.sqlite")));
            } else {
                target = one + QStringLiteral("/kelvarion.sqlite");
                QVERIFY(QFile(target).open(QIODevice::WriteOnly));
            }
            QVERIFY(QFile::link(target, two + QStringLiteral("/kelvarion.sqlite")));
        }
        Probe first(one);
        QTRY_VERIFY_WITH_TIMEOUT(first.lines().contains(QStringLiteral("first")), answerMs);
        Probe second(two);
        QVERIFY(second.finish());
        QCOMPARE(second.lines(), QStringList{QStringLiteral("handed over")});
        QTRY_VERIFY_WITH_TIMEOUT(first.lines().contains(QStringLiteral("activated")), answerMs);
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
