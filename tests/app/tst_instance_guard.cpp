#include "app/InstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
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
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                   const QStringList &more = {})
    {
        QStringList command =
            prefix + QStringList{QStringLiteral(KV_INSTANCE_PROBE), folder, QString::number(handoverMs)} + more;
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
    // What the probe said (its log lines, which start with a symbol, left out).
    QStringList lines()
    {
        QStringList said;
        for (const QString &line : allLines()) {
            if (line.at(0).unicode() < 0x80)
                said << line;
        }
        return said;
    }
    // Everything it wrote, its log lines included.
    QStringList allLines()
    {
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Waits for the end of a probe that is expected to end by itself.
    bool finish()
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(answerMs))
            return false;
        return m_process.exitStatus() == QProcess::NormalExit;
    }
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

const QProcessEnvironment systemEnvironment = QProcessEnvironment::systemEnvironment();

// Every entry of a folder (links not followed): its mode and what it holds.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    for (const QFileInfo &entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QByteArray state = QByteArray::number(int(entry.permissions()), 8);
        struct stat st = {};
        if (entry.isSymLink()) {
            state += " link " + QFile::encodeName(entry.symLinkTarget());
        } else if (::lstat(QFile::encodeName(entry.filePath()).constData(), &st) == 0 && !S_ISREG(st.st_mode)
                   && !S_ISDIR(st.st_mode)) {
            state += " special " + QByteArray::number(int(st.st_mode), 8); // a FIFO is never opened
        } else {
            QFile file(entry.filePath());
            state += file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(" dir");
        }
        entries.insert(entry.fileName(), state);
    }
    return entries;
}

// The process id of a process that has ended.
qint64 endedPid()
{
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ended.waitForFinished();
    return ended.processId() > 0 ? ended.processId() : 999999;
}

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

    // A first start whose GUI thread is still busy with its start-up (opening the library,
    // loading the window) is alive: a second start waits for it, however long the silence
    // bound it has, and hands over once its window is up.
    void aSecondStartWaitsForAFirstThatIsStillStarting()
    {
        QTemporaryDir dir;
        const QString go = dir.filePath(QStringLiteral("go"));
        const QString folder = dir.filePath(QStringLiteral("data"));
        Probe first(folder, 5000, {}, systemEnvironment, {QStringLiteral("until:") + go});
        QTRY_VERIFY_WITH_TIMEOUT(first.lines().contains(QStringLiteral("starting")), answerMs);
        Probe second(folder, 1000);
        // Heard "starting", more than once (it asks again and again), then let the first go on.
        QTRY_VERIFY_WITH_TIMEOUT(!second.allLines().filter(QStringLiteral("正在启动")).isEmpty(), answerMs);
        QTest::qWait(2500); // more than the second's silence bound, on its own
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        QVERIFY(second.finish());
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.lines(), QStringList{QStringLiteral("handed over after waiting")});
        QTRY_COMPARE_WITH_TIMEOUT(first.lines(),
                                  (QStringList{QStringLiteral("first"), QStringLiteral("starting"),
                                               QStringLiteral("ready"), QStringLiteral("activated")}),
                                  answerMs);
    }

    // An instance that stops answering is named whatever it was doing: stopped while starting,
    // its window frozen once up, or stopped once up.
    void aHolderThatStopsAnsweringIsNamed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("stopped while starting") << "stopped starting";
        QTest::newRow("GUI thread hung once up") << "hung";
        QTest::newRow("stopped once up") << "stopped";
    }

    void aHolderThatStopsAnsweringIsNamed()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        QStringList more;
        if (how == QLatin1String("stopped starting"))
            more = {QStringLiteral("until:") + dir.filePath(QStringLiteral("never"))};
        else if (how == QLatin1String("hung"))
            more = {QStringLiteral("0"), QStringLiteral("600000")};
        Probe first(dir.path(), 5000, {}, systemEnvironment, more);
        const QString reached = how == QLatin1String("stopped starting") ? QStringLiteral("starting")
            : how == QLatin1String("hung")                               ? QStringLiteral("hung")
                                                                         : QStringLiteral("first");
        QTRY_VERIFY_WITH_TIMEOUT(first.lines().contains(reached), answerMs);
        if (how != QLatin1String("hung"))
            first.freeze();
        Probe second(dir.path(), 1500);
        QVERIFY(second.finish());
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(second.lines(), QStringList{QStringLiteral("not responding: %1").arg(first.pid())});
    }

    // Twenty starts at the same moment on a new data folder, the winner slow to start: one
    // window, the others hand over to it.
    void twentyStartsAtOnceLeaveOneInstance()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("new/kelvarion"));
        std::vector<std::unique_ptr<Probe>> probes;
        for (int i = 0; i < 20; ++i)
            probes.push_back(std::make_unique<Probe>(folder, 5000, QStringList{}, systemEnvironment,
                                                     QStringList{QStringLiteral("1500")}));
        Probe *first = nullptr;
        int handedOver = 0;
        for (auto &probe : probes) {
            QTRY_VERIFY_WITH_TIMEOUT(!probe->lines().isEmpty(), 2 * answerMs);
            const QString said = probe->lines().constFirst();
            if (said == QLatin1String("first")) {
                QVERIFY2(!first, "two starts took the folder");
                first = probe.get();
                continue;
            }
            QVERIFY2(said.startsWith(QLatin1String("handed over")), qPrintable(said));
            QVERIFY(probe->finish());
            QCOMPARE(probe->exitCode(), 0);
            ++handedOver;
        }
        QVERIFY(first);
        QCOMPARE(handedOver, 19);
        QTRY_COMPARE_WITH_TIMEOUT(first->lines().count(QStringLiteral("activated")), 19, answerMs);
    }

    // A lock file that no live process holds does not keep the library from starting: what a
    // power cut right after its creation leaves (empty), bytes that are not ours, a process
    // that is gone, a process that never locked it, a link (never followed).
    void aLockFileWithoutALiveHolderIsTakenOver_data()
    {
        QTest::addColumn<QString>("left");
        QTest::newRow("empty") << "empty";
        QTest::newRow("binary bytes") << "binary";
        QTest::newRow("a process that is gone") << "ended";
        QTest::newRow("a live process that holds no lock") << "unlocked";
        QTest::newRow("unreadable") << "unreadable";
        QTest::newRow("a link to another program's file") << "link";
    }

    void aLockFileWithoutALiveHolderIsTakenOver()
    {
        QFETCH(QString, left);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("kelvarion"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(elsewhere));
        const QString lock = folder + QStringLiteral("/kelvarion.lock");
        const QString theirs = elsewhere + QStringLiteral("/their.lock");
        QVERIFY(QFile(theirs).open(QIODevice::WriteOnly));
        {
            QFile file(left == QLatin1String("link") ? theirs : lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (left == QLatin1String("binary"))
                file.write(QByteArray("\x00\xff\xfe\x01garbage\n\x80", 13));
            else if (left == QLatin1String("ended"))
                file.write(QByteArray::number(endedPid()) + "\nkelvarion\nhost\n");
            else if (left == QLatin1String("unlocked") || left == QLatin1String("link"))
                file.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nkelvarion\n\n");
        }
        if (left == QLatin1String("unreadable"))
            QVERIFY(QFile::setPermissions(lock, {}));
        if (left == QLatin1String("link"))
            QVERIFY(QFile::link(theirs, lock));
        const auto before = snapshot(elsewhere);

        Probe start(folder);
        QTRY_VERIFY_WITH_TIMEOUT(start.lines().contains(QStringLiteral("first")), answerMs);
        // Its own lock now, which the next start hands over to.
        Probe second(folder);
        QVERIFY(second.finish());
        QCOMPARE(second.lines(), QStringList{QStringLiteral("handed over")});
        QCOMPARE(snapshot(elsewhere), before);
        QFile written(lock);
        QVERIFY(!QFileInfo(lock).isSymLink());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readLine().trimmed(), QByteArray::number(start.pid()));
    }

    // A library file that is a link to a file elsewhere (here another program's, with its own
    // lock held) gets nothing written beside it: the lock lives in the data folder, and the
    // database layer refuses the file later for what it is.
    void aLinkedLibraryGetsNoLockBesideIt()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("kelvarion"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(elsewhere));
        QVERIFY(QFile(elsewhere + QStringLiteral("/their.sqlite")).open(QIODevice::WriteOnly));
        QLockFile theirLock(elsewhere + QStringLiteral("/their.lock"));
        QVERIFY(theirLock.tryLock(0));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/their.sqlite"), folder + QStringLiteral("/kelvarion.sqlite")));
        const auto before = snapshot(elsewhere);
        {
            Probe start(folder);
            QTRY_VERIFY_WITH_TIMEOUT(start.lines().contains(QStringLiteral("first")), answerMs);
            QCOMPARE(snapshot(elsewhere), before);
            QVERIFY(QFile::exists(folder + QStringLiteral("/kelvarion.lock")));
            start.killHard();
        }
        QCOMPARE(snapshot(elsewhere), before);
    }

    // A data folder that is a link to a shared folder is used as it is: the start neither
    // closes the shared folder to others nor writes outside it.
    void aLinkedDataFolderKeepsItsMode()
    {
        QTemporaryDir dir;
        const QString shared = dir.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(shared));
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(shared, open));
        const QString folder = dir.filePath(QStringLiteral("kelvarion"));
        QVERIFY(QFile::link(shared, folder));
        Probe start(folder);
        QTRY_VERIFY_WITH_TIMEOUT(start.lines().contains(QStringLiteral("first")), answerMs);
        QCOMPARE(QFile::permissions(shared) & ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 open);
        QVERIFY(QFileInfo(folder).isSymLink());
        // A folder made by the start is private.
        Probe made(dir.filePath(QStringLiteral("made/kelvarion")));
        QTRY_VERIFY_WITH_TIMEOUT(made.lines().contains(QStringLiteral("first")), answerMs);
        QCOMPARE(QFile::permissions(dir.filePath(QStringLiteral("made/kelvarion")))
                     & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
    }

    // On a disk that is full the start says so, rather than that it cannot make the lock
    // file; also when a lock file left by an earlier run takes the new lines in place. A small
    // tmpfs of its own, in a mount namespace of its own (needs root).
    void aFullDiskIsSaidAsSuch_data()
    {
        QTest::addColumn<bool>("lockLeftBefore");
        QTest::newRow("no lock file") << false;
        QTest::newRow("a lock file left by an earlier run") << true;
    }

    void aFullDiskIsSaidAsSuch()
    {
        QFETCH(bool, lockLeftBefore);
        QTemporaryDir dir;
        const QString mount = dir.filePath(QStringLiteral("full"));
        QVERIFY(QDir().mkpath(mount));
        const QString leaveLock = lockLeftBefore
            ? QStringLiteral("mkdir \"$1/data/kelvarion\" && printf '%s\\nkelvarion\\nhost\\n' \"$3\" "
                             "> \"$1/data/kelvarion/kelvarion.lock\" || exit 96;")
            : QString();
        const QString script =
            QStringLiteral("mount -t tmpfs -o size=64k kelvarion-full \"$1\" || exit 97; mkdir \"$1/data\" || exit 98;")
            + leaveLock
            + QStringLiteral("cat /dev/zero > \"$1/fill\" 2>/dev/null; exec \"$2\" \"$1/data/kelvarion\" 1000");
        QProcess unshare;
        unshare.start(QStringLiteral("unshare"),
                      {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                       QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), mount,
                       QStringLiteral(KV_INSTANCE_PROBE), QString::number(endedPid())});
        QVERIFY(unshare.waitForFinished(answerMs));
        const QString said =
            QString::fromUtf8(unshare.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).last();
        if (unshare.exitCode() != 1 && said.isEmpty())
            QSKIP("no mount namespace with a tmpfs here (not root?)");
        QVERIFY2(said.startsWith(QStringLiteral("failed (disk full): ")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("磁盘已满")), qPrintable(said));
    }

    // Where the file system keeps no locks (NFS without its lock service), the local socket
    // alone keeps a second start off the folder, and the log says so once. The probe's flock()
    // fails with ENOLCK, as there.
    void aFileSystemWithoutLocksIsGuardedByTheSocket()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("kelvarion"));
        const QString lock = folder + QStringLiteral("/kelvarion.lock");
        QProcessEnvironment noLocks = systemEnvironment;
        noLocks.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KV_NO_LOCKS));
        // A sanitizer's runtime wants to be loaded first; this library does not get in its way.
        noLocks.insert(QStringLiteral("ASAN_OPTIONS"),
                       noLocks.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        const auto pidIn = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toLongLong() : -1;
        };
        const auto saidUnguarded = [](Probe &probe) {
            const QStringList lines = probe.allLines();
            return std::count_if(lines.cbegin(), lines.cend(),
                                 [](const QString &line) { return line.contains(QStringLiteral("不支持文件锁")); });
        };

        auto first = std::make_unique<Probe>(folder, 5000, QStringList(), noLocks);
        QTRY_VERIFY_WITH_TIMEOUT(first->lines().contains(QStringLiteral("first")), answerMs);
        QCOMPARE(saidUnguarded(*first), 1);
        QCOMPARE(pidIn(lock), first->pid());

        Probe second(folder, 5000, {}, noLocks);
        QVERIFY(second.finish());
        QCOMPARE(second.lines(), QStringList{QStringLiteral("handed over")});
        QTRY_COMPARE_WITH_TIMEOUT(first->lines().count(QStringLiteral("activated")), 1, answerMs);
        QCOMPARE(pidIn(lock), first->pid()); // the second start wrote nothing
        QCOMPARE(saidUnguarded(*first), 1);

        // Killed, it leaves nothing that keeps the next start off.
        first->killHard();
        Probe third(folder, 5000, {}, noLocks);
        QTRY_VERIFY_WITH_TIMEOUT(third.lines().contains(QStringLiteral("first")), answerMs);
        QCOMPARE(pidIn(lock), third.pid());
    }

    // A folder, a FIFO or a socket where the lock file belongs is named for what it is, with
    // what to do about it, and left exactly as it is.
    void somethingOtherThanAFileAtTheLockIsNamed_data()
    {
        QTest::addColumn<QString>("thing");
        QTest::addColumn<QString>("named");
        QTest::newRow("a folder") << "folder" << QStringLiteral("目录");
        QTest::newRow("a FIFO") << "fifo" << QStringLiteral("命名管道");
        QTest::newRow("a socket") << "socket" << QStringLiteral("套接字");
    }

    void somethingOtherThanAFileAtTheLockIsNamed()
    {
        QFETCH(QString, thing);
        QFETCH(QString, named);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("kelvarion"));
        QVERIFY(QDir().mkpath(folder));
        const QString lock = folder + QStringLiteral("/kelvarion.lock");
        QLocalServer server;
        if (thing == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(lock));
            QFile inside(lock + QStringLiteral("/kept.txt"));
            QVERIFY(inside.open(QIODevice::WriteOnly) && inside.write("kept\n") == 5);
        } else if (thing == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        } else {
            QVERIFY(server.listen(lock));
        }
        const auto before = snapshot(folder);
        const auto inFolder = snapshot(lock);

        Probe start(folder);
        QVERIFY(start.finish());
        QCOMPARE(start.exitCode(), 1);
        const QString line = start.lines().value(0);
        QVERIFY2(line.startsWith(QStringLiteral("failed (not a file): ")) && line.contains(lock)
                     && line.contains(named),
                 qPrintable(line));
        QCOMPARE(snapshot(folder), before);
        QCOMPARE(snapshot(lock), inFolder);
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
