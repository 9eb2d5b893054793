// The whole application as main.cpp starts it, in a process of its own over a data folder of
// the test's: what it prints from start to quit, and what a closed window leaves behind.
#include "Fifo.h"
#include "GgmlTestModel.h"
#include "PlacedExecutable.h"
#include "RefusedLibrary.h"
#include "StoredVideo.h"
#include "TestSupport.h"

#include "database/AppDatabase.h"
#include "database/Connection.h"
#include "database/ProjectRepository.h"
#include "database/VideoRepository.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;

namespace {

struct Run
{
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// The environment of a start that writes everything under `root`.
QProcessEnvironment environmentUnder(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = root + QLatin1Char('/') + QString::fromLatin1(variable);
        QDir().mkpath(folder);
        env.insert(QString::fromLatin1(variable), folder);
    }
    return env;
}

// One start and quit of the probe (`program`, the build's by default), everything it writes
// under `root`.
Run runApplication(const QString &root, const QStringList &arguments = {},
                   const QString &program = QStringLiteral(KV_APPLICATION_PROBE))
{
    QProcess probe;
    probe.setProcessEnvironment(environmentUnder(root));
    probe.start(program, arguments);
    Run run;
    if (!probe.waitForFinished(180000)) {
        probe.kill();
        probe.waitForFinished();
        run.errors = QStringLiteral("the application did not end");
        return run;
    }
    run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    run.lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(probe.readAllStandardError());
    return run;
}

QString databasePath(const QString &root)
{
    return root + QStringLiteral("/XDG_DATA_HOME/kelvarion/kelvarion.sqlite");
}

// A library under `root` with one project holding one clip made in `media`.
bool storeOneClip(const QString &root, const QString &media, const QString &fileName, const QString &project)
{
    const QString clip = test::makeMedia(media, fileName);
    if (clip.isEmpty() || !QDir().mkpath(QFileInfo(databasePath(root)).path()))
        return false;
    AppDatabase database(databasePath(root));
    return database.open().ok() && kvtest::storeVideo(database, project, QStringLiteral("第一课"), clip, 2);
}

// Every entry of a folder: its name, mode and bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    for (const QFileInfo &entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        entries.insert(entry.fileName(),
                       QByteArray::number(int(entry.permissions()), 8) + ' '
                           + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()));
    }
    return entries;
}

// Where each line stands in the run's output; -1 when it is missing.
QList<qsizetype> positions(const QStringList &lines, const QStringList &wanted)
{
    QList<qsizetype> found;
    for (const QString &line : wanted)
        found << lines.indexOf(line);
    return found;
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

#ifdef KELVARION_WHISPER_CLI
    struct PlacedProbe
    {
        std::unique_ptr<QTemporaryDir> folder;
        QString program;
    };
    // The probe beside the recognizer and a model of its own, with the build's FFmpeg module;
    // none when it could not be placed.
    static std::optional<PlacedProbe> placedProbe()
    {
        PlacedProbe placed{kvtest::folderBeside(QStringLiteral(KV_APPLICATION_PROBE)), {}};
        if (!placed.folder->isValid())
            return std::nullopt;
        placed.program = kvtest::placeExecutable(QStringLiteral(KV_APPLICATION_PROBE), placed.folder->path());
        const QString resources = placed.folder->filePath(QStringLiteral("resources"));
        std::string error;
        if (placed.program.isEmpty()
            || !QFile::link(QStringLiteral(KV_FFMPEG_MODULE_DIR), placed.folder->filePath(QStringLiteral("lib")))
            || !QDir().mkpath(resources)
            || !QFile::link(QStringLiteral(KELVARION_WHISPER_CLI), resources + QStringLiteral("/whisper-cli"))
            || !kvtest::writeGgmlTestModel((resources + QStringLiteral("/ggml-small.bin")).toStdString(), &error))
            return std::nullopt;
        return placed;
    }
#endif

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
    }

    // A library with one clip: the start-up prints its lines in order, loads the first video,
    // and a quit with the clip loaded ends the player before the window, without complaints.
    void startsLoadsTheFirstVideoAndQuitsCleanly()
    {
        const QString root = m_dir.filePath(QStringLiteral("library"));
        QVERIFY(storeOneClip(root, m_dir.path(), QStringLiteral("lesson.mp4"), QStringLiteral("线性代数")));

        const Run run = runApplication(root);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const QList<qsizetype> order =
            positions(run.lines,
                      {"🚀 [PlayerViewModel] 初始化完成:", "📂 AppState: 开始加载数据",
                       "📍 [AppState] 选择第一个视频: 第一课", "🚀 应用启动 ContentView onAppear", "📊 项目数量: 1",
                       "🎬 当前选中项目: 线性代数"});
        QVERIFY2(!order.contains(-1), qPrintable(run.lines.join(QLatin1Char('\n'))));
        QVERIFY2(std::is_sorted(order.begin(), order.end()), qPrintable(run.lines.join(QLatin1Char('\n'))));
        QVERIFY2(!run.errors.contains(QStringLiteral("CRITICAL")), qPrintable(run.errors));
        // The window is up, its library read and its video loaded, and no request was sent:
        // libcurl, which only the network module brings, is not in the process.
        QVERIFY2(run.lines.contains(QStringLiteral("probe: libcurl not mapped")),
                 qPrintable(run.lines.join(QLatin1Char('\n'))));
    }

    // Nothing the first frame does not show is loaded before it: the keyring's module and
    // libraries come with the keyring's first answer, after that frame, Qt Multimedia and the
    // sound server's library with the media engine's start, after it too, and the colour emoji
    // font (the study tabs show icons) not at all.
    void theFirstFrameLoadsOnlyWhatItShows()
    {
        const QString root = m_dir.filePath(QStringLiteral("first-frame"));
        const Run run = runApplication(root, {QStringLiteral("first-frame")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const auto mapped = [&run](const QString &when) -> std::optional<QStringList> {
            const QString start = QStringLiteral("probe: ") + when + QStringLiteral(" maps: ");
            for (const QString &line : run.lines) {
                if (line.startsWith(start))
                    return line.mid(start.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
            }
            return std::nullopt;
        };
        const std::optional<QStringList> atFirstFrame = mapped(QStringLiteral("first frame"));
        const std::optional<QStringList> once = mapped(QStringLiteral("keyring answered"));
        QVERIFY2(atFirstFrame && once, qPrintable(run.lines.join(QLatin1Char('\n'))));
        QCOMPARE(*atFirstFrame, QStringList());
        QVERIFY2(once->contains(QStringLiteral("libkelvarion_keyring")), qPrintable(once->join(u',')));
        QVERIFY2(!once->contains(QStringLiteral("NotoColorEmoji")), qPrintable(once->join(u',')));
    }

    // A library of 20,000 videos whose first read only begins once the window has drawn its
    // first frame (the frame lets the details' reads go before any row is in): the library is
    // complete, and the data migration starts, only once every video's details are in.
    void theMigrationWaitsForEveryDetail()
    {
        const QString root = m_dir.filePath(QStringLiteral("large"));
        QVERIFY(QDir().mkpath(QFileInfo(databasePath(root)).path()));
        {
            AppDatabase database(databasePath(root));
            QVERIFY(database.open().ok());
            database.writeWithoutTransaction([](Connection &c) { c.execute("PRAGMA synchronous = OFF"); });
            ProjectRepository projects(database);
            VideoRepository videos(database);
            const QDateTime start = QDateTime::currentDateTime().addDays(-10);
            for (int p = 0; p < 200; ++p) {
                Project project;
                project.id = QUuid::createUuid();
                project.name = QStringLiteral("P%1").arg(p);
                project.createdAt = project.updatedAt = start.addSecs(p * 3600);
                QVERIFY(projects.createProject(project));
                for (int v = 0; v < 100; ++v) {
                    VideoItem video;
                    video.id = QUuid::createUuid();
                    video.title = QStringLiteral("V%1.%2").arg(p).arg(v);
                    video.duration = 60;
                    video.fileURL = QUrl::fromLocalFile(QStringLiteral("/nowhere/%1.mp4").arg(video.title));
                    video.createdAt = video.updatedAt = project.createdAt.addSecs(v + 1);
                    QVERIFY(videos.saveVideo(video, project.id));
                }
            }
        }
        const Run run = runApplication(root, {QStringLiteral("rows-after-first-frame")});
        const QString output = run.lines.filter(QStringLiteral("probe:")).join(QLatin1Char('\n'))
            + run.lines.filter(QStringLiteral("迁移")).join(QLatin1Char('\n')) + run.errors.right(2000);
        QVERIFY2(run.exitCode == 0, qPrintable(output));
        QVERIFY2(run.lines.contains(QStringLiteral("probe: details in at migration: yes")), qPrintable(output));
    }

    // The first video's file is a FIFO nobody writes to: opening it blocks for good. The window
    // still comes up and says the file could not be opened; transcribing it leaves an
    // extraction worker blocked in open(), which a switch of video does not free. Closing the
    // window then ends the process all the same, and the next start gets the data folder.
    void quitEndsWhileAWorkerIsBlockedInOpen()
    {
#ifndef KELVARION_WHISPER_CLI
        QSKIP("whisper-cli has not been built (scripts/setup)");
#else
        const auto placed = placedProbe();
        QVERIFY(placed);
        const QString program = placed->program;

        const QString root = m_dir.filePath(QStringLiteral("blocked"));
        const QString fifo = m_dir.filePath(QStringLiteral("mount-gone.mp4"));
        QVERIFY(kvtest::makeFifo(fifo));
        const QString clip = test::makeMedia(m_dir.path(), QStringLiteral("second.mp4"));
        QVERIFY(!clip.isEmpty());
        QVERIFY(QDir().mkpath(QFileInfo(databasePath(root)).path()));
        VideoItem second;
        {
            AppDatabase database(databasePath(root));
            QVERIFY(database.open().ok());
            const auto stored =
                kvtest::storeVideo(database, QStringLiteral("网络课程"), QStringLiteral("断开的挂载"), fifo, 60);
            QVERIFY(stored);
            second = stored->video;
            second.id = QUuid::createUuid();
            second.title = QStringLiteral("第二课");
            second.fileURL = QUrl::fromLocalFile(clip);
            second.createdAt = second.createdAt.addSecs(1); // read back after the FIFO, which loads first
            QVERIFY(VideoRepository(database).saveVideo(second, stored->project.id));
        }

        const Run run =
            runApplication(root, {QStringLiteral("quit-while-blocked"), second.id.toString(QUuid::WithoutBraces)},
                           program);
        kvtest::releaseFifo(fifo);
        const QString output = run.lines.join(QLatin1Char('\n')) + run.errors;
        QVERIFY2(run.exitCode == 0, qPrintable(output));
        QVERIFY2(run.lines.contains(QStringLiteral("probe: quitting")), qPrintable(output));
        QVERIFY2(run.lines.contains(QStringLiteral("🎵 [AudioExtractionService] extractAudio 开始")),
                 qPrintable(output));
        // The worker was still in open() when the window closed, and was left there.
        QVERIFY2(run.lines.contains(
                     QStringLiteral("⚠️ [AudioExtractionService] 1 个音频任务仍未结束，不再等待")),
                 qPrintable(output));

        // The lock went with the process: a second start is the first instance again.
        QProcess second_start;
        second_start.start(QStringLiteral(KV_INSTANCE_PROBE),
                           {QFileInfo(databasePath(root)).path(), QStringLiteral("2000")});
        QVERIFY(second_start.waitForReadyRead(30000));
        QCOMPARE(QString::fromUtf8(second_start.readLine()).trimmed(), QStringLiteral("first"));
        second_start.kill();
        second_start.waitForFinished();
#endif
    }

    // Transcribing a video whose file never opens (a FIFO) ends once the extraction's bound
    // has passed, saying why; the row then no longer says "转录中", and the quit that follows
    // leaves the worker still in open() behind.
    void aTranscriptionOfAFileThatNeverOpensEnds()
    {
#ifndef KELVARION_WHISPER_CLI
        QSKIP("whisper-cli has not been built (scripts/setup)");
#else
        const auto placed = placedProbe();
        QVERIFY(placed);
        const QString program = placed->program;

        const QString root = m_dir.filePath(QStringLiteral("blocked-run"));
        const QString fifo = m_dir.filePath(QStringLiteral("share-gone.mp4"));
        QVERIFY(kvtest::makeFifo(fifo));
        QVERIFY(QDir().mkpath(QFileInfo(databasePath(root)).path()));
        {
            AppDatabase database(databasePath(root));
            QVERIFY(database.open().ok());
            QVERIFY(kvtest::storeVideo(database, QStringLiteral("网络课程"), QStringLiteral("断开的挂载"), fifo, 60));
        }
        const Run run = runApplication(root, {QStringLiteral("transcribe-blocked")}, program);
        kvtest::releaseFifo(fifo);
        const QString output = run.lines.join(QLatin1Char('\n')).right(6000) + run.errors.right(2000);
        QVERIFY2(run.exitCode == 0, qPrintable(output));
        QVERIFY2(run.lines.contains(QStringLiteral("probe: row: not_started")), qPrintable(output));
        const QStringList failure = run.lines.filter(QStringLiteral("probe: failure: 音频提取失败，无法进行转录："));
        QVERIFY2(failure.size() == 1, qPrintable(output));
        QVERIFY2(failure.first().contains(QLatin1Char('5')), qPrintable(failure.first()));
        QVERIFY2(run.lines.contains(
                     QStringLiteral("⚠️ [AudioExtractionService] 1 个音频任务仍未结束，不再等待")),
                 qPrintable(output));
#endif
    }

    // Another program holds the library's lock when the application starts: it waits with its
    // notice (and a later start meanwhile hands over to it), and once the lock goes it opens
    // the library and starts as usual.
    void aLibraryHeldByAnotherProgramIsWaitedFor()
    {
        const QString root = m_dir.filePath(QStringLiteral("held"));
        QVERIFY(storeOneClip(root, m_dir.path(), QStringLiteral("held.mp4"), QStringLiteral("等待")));
        QProcess holder;
        holder.start(QStringLiteral(KV_LOCK_HOLDER), {databasePath(root), QStringLiteral("600000")});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        QProcess probe;
        probe.setProcessEnvironment(environmentUnder(root));
        probe.start(QStringLiteral(KV_APPLICATION_PROBE), {});
        QByteArray output;
        const QString waiting =
            QStringLiteral("⏳ [AppDatabase] 数据库文件正被另一个程序占用，等待它释放: ") + databasePath(root);
        QTRY_VERIFY_WITH_TIMEOUT((output += probe.readAllStandardOutput()).contains(waiting.toUtf8()), 120000);

        QProcess second;
        second.start(QStringLiteral(KV_INSTANCE_PROBE), {QFileInfo(databasePath(root)).path()});
        QVERIFY(second.waitForFinished(60000));
        const QString handed = QString::fromUtf8(second.readAllStandardOutput()).trimmed();
        QVERIFY2(handed.split(QLatin1Char('\n')).last().startsWith(QStringLiteral("handed over")), qPrintable(handed));

        holder.kill(); // the other program ends, and its lock with it
        holder.waitForFinished();
        QVERIFY(probe.waitForFinished(180000));
        output += probe.readAllStandardOutput();
        QCOMPARE(probe.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QList<qsizetype> order = positions(lines,
                                                 {waiting, QStringLiteral("✅ [AppDatabase] 数据库文件已释放，继续启动"),
                                                  QStringLiteral("📂 AppState: 开始加载数据")});
        QVERIFY2(!order.contains(-1) && std::is_sorted(order.begin(), order.end()), qPrintable(lines.join(u'\n')));
    }

    // A library refused at start (another program's, a newer version's, a damaged one) leaves
    // the data folder exactly as the user left it: its mode, its files, and no lock file once
    // the start has ended.
    void aRefusedLibraryLeavesItsFolderAsItWas_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("another program's") << "foreign";
        QTest::newRow("a newer version's") << "newer";
        QTest::newRow("damaged") << "damaged";
    }

    void aRefusedLibraryLeavesItsFolderAsItWas()
    {
        QFETCH(QString, library);
        const QString root = m_dir.filePath(QStringLiteral("refused-") + library);
        const QString path = databasePath(root);
        const QString folder = QFileInfo(path).path();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(makeRefusedLibrary(path, library));
        const auto shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
        QVERIFY(QFile::setPermissions(folder, shared));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const auto before = snapshot(folder);

        const Run run = runApplication(root);
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.errors.contains(path), qPrintable(run.errors));
        QCOMPARE(QFile::permissions(folder) & ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 shared);
        QCOMPARE(snapshot(folder), before);
    }

    // A database file that cannot be opened is handed back to the caller before anything is built.
    void anUnopenableDatabaseIsReturned()
    {
        const QString root = m_dir.filePath(QStringLiteral("unopenable"));
        QVERIFY(QDir().mkpath(databasePath(root))); // a folder where the file should be
        const Run run = runApplication(root);
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.errors.contains(databasePath(root)), qPrintable(run.errors));
        QVERIFY(!run.lines.contains(QStringLiteral("📂 AppState: 开始加载数据")));
    }
};

KV_APP_TEST_MAIN(TestApplication)
#include "tst_application.moc"
