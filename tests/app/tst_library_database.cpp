#include "DatabaseWork.h"
#include "Fakes.h"
#include "ProductionState.h"
#include "QueueRoundTrip.h"
#include "TestSupport.h"

#include "DamagedDatabase.h"

#include "LogCapture.h"

#include "app/AppState.h"
#include "app/LocalizationService.h"
#include "app/SavingStatus.h"
#include "database/AppDatabase.h"
#include "database/Connection.h"
#include "database/DataMigrationService.h"
#include "database/MigrationCoordinator.h"
#include "database/RecordIO.h"
#include "database/VideoRepository.h"
#include "database/SubtitleRepository.h"

#include <QSignalSpy>

#include <thread>

using namespace kv;
using kv::test::settle;
using kvtest::resultOf;

namespace {

// What must come back after a restart, video by video, in library order.
// Projects by id (a reading orders them newest first, memory in creation order), videos in
// their own order.
QStringList describe(QList<Project> projects)
{
    std::sort(projects.begin(), projects.end(), [](const Project &a, const Project &b) { return a.id < b.id; });
    QStringList lines;
    for (const Project &project : std::as_const(projects)) {
        lines << QStringLiteral("project %1 %2 [%3]").arg(project.id.toString(), project.name, project.description);
        for (const VideoItem &video : project.videos) {
            lines << QStringLiteral("  video %1 %2 %3 %4 %5 %6 %7 %8 %9")
                         .arg(video.id.toString(), video.title, rawValue(video.status),
                              video.audioFileURL.value_or(QUrl()).toLocalFile(), rawValue(video.audioExtractionStatus),
                              QString::number(video.progress), QString::number(video.learningProgress),
                              QString::number(video.currentPosition), video.fileURL.value_or(QUrl()).toLocalFile());
        }
    }
    return lines;
}

} // namespace

// The application state on a real database file: what one run builds, the next run reads.
class TestLibraryDatabase : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_media;
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<AppState> m_state;

    // One application on the library file: its own connection and state, the library read.
    AppState &start(std::unique_ptr<AppDatabase> &database, std::unique_ptr<AppState> &state)
    {
        state.reset();
        database = std::make_unique<AppDatabase>(m_dir.filePath(QStringLiteral("kelvarion.sqlite")));
        state = kvtest::productionState(*database);
        if (!QTest::qWaitFor([&] { return state->isLoaded(); }, 60000))
            qWarning("the library was not read");
        settle(state.get());
        return *state;
    }

    AppState &run() { return start(m_database, m_state); }

    void restart()
    {
        m_other.reset();
        m_otherDatabase.reset();
        m_state.reset();
        m_database.reset();
    }

    // A second application on the same file, with a connection of its own, as another
    // process would have.
    std::unique_ptr<AppDatabase> m_otherDatabase;
    std::unique_ptr<AppState> m_other;
    AppState &other() { return start(m_otherDatabase, m_other); }

    QByteArray fileContents() const
    {
        QFile file(m_dir.filePath(QStringLiteral("kelvarion.sqlite")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A library of 203 videos in one project, closed, then damaged where the videos are.
    void storeDamagedLibrary()
    {
        AppState &state = run();
        const Project project = resultOf(state.createProject(QStringLiteral("P"), QString())).value_or(Project());
        VideoRepository videos(*m_database);
        for (int i = 0; i < 203; ++i) {
            VideoItem video;
            video.id = QUuid::createUuid();
            video.title = QStringLiteral("lecture %1").arg(i);
            video.fileURL = QUrl::fromLocalFile(m_media);
            video.createdAt = video.updatedAt = QDateTime::currentDateTime();
            QVERIFY(videos.saveVideo(video, project.id).ok());
        }
        restart();
        QVERIFY(damageTable(m_dir.filePath(QStringLiteral("kelvarion.sqlite")), "videos"));
    }

    VideoItem importInto(AppState &state, const QString &title)
    {
        VideoItem video;
        video.id = QUuid::createUuid();
        video.title = title;
        video.duration = 2;
        video.fileURL = QUrl::fromLocalFile(m_media);
        video.createdAt = QDateTime::currentDateTime();
        video.updatedAt = video.createdAt;
        [&] { QVERIFY(resultOf(state.addVideoToCurrentProject(video))); }();
        state.selectVideo(video.id);
        return video;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(m_dir.filePath(QStringLiteral("kelvarion.sqlite")));
        if (m_media.isEmpty())
            m_media = test::makeMedia(m_dir.path(), QStringLiteral("lesson.mp4"), {.seconds = 2});
    }

    void cleanup() { restart(); }

    // A save the disk has no room for is said in the application's own words, in the interface
    // language, not as SQLite's English "database or disk is full"; the log line stays Chinese.
    // The connection's page limit makes SQLite fail exactly as on a full disk (SQLITE_FULL).
    void aFullDiskIsSaidInTheInterfaceLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("words");
        QTest::newRow("Chinese") << int(LocalizationService::SupportedLanguage::chinese) << QStringLiteral("磁盘已满");
        QTest::newRow("English") << int(LocalizationService::SupportedLanguage::english)
                                 << QStringLiteral("The disk is full");
    }

    void aFullDiskIsSaidInTheInterfaceLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, words);
        LocalizationService::shared().setCurrentLanguage(LocalizationService::SupportedLanguage(language));
        AppState &state = run();
        QVERIFY(resultOf(state.createProject(QStringLiteral("kept"), QString())));
        QVERIFY(kvtest::finishDatabaseWork(m_database->dbQueue()));
        QVERIFY(m_database->writeWithoutTransaction([](Connection &c) { c.execute("PRAGMA max_page_count = 1"); }));

        LogCapture log;
        QVERIFY(!resultOf(state.createProject(QStringLiteral("too big"), QString(20000, QLatin1Char('x')))));
        const QStringList lines = log.finish();
        QVERIFY2(state.lastError().contains(words) && !state.lastError().contains(QStringLiteral("database or disk")),
                 qPrintable(state.lastError()));
        const QString logged = lines.filter(QStringLiteral("保存项目到数据库失败")).value(0);
        QVERIFY2(logged.contains(QStringLiteral("磁盘已满")) && !logged.contains(QStringLiteral("The disk")),
                 qPrintable(lines.join(u'\n')));
        LocalizationService::shared().setCurrentLanguage(LocalizationService::SupportedLanguage::chinese);
    }

    void startupSelection_data()
    {
        QTest::addColumn<QList<int>>("videoCounts"); // in creation order
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("videoSelected");
        QTest::newRow("empty library") << QList<int>{} << -1 << false;
        QTest::newRow("newest project has videos") << QList<int>{0, 2} << 1 << true;
        QTest::newRow("newest project has none") << QList<int>{1, 0} << 1 << false;
    }
    void startupSelection()
    {
        QFETCH(QList<int>, videoCounts);
        QFETCH(int, selected);
        QFETCH(bool, videoSelected);
        QList<QUuid> projects;
        QList<QUuid> firstVideos;
        {
            AppState &state = run();
            for (int i = 0; i < videoCounts.size(); ++i) {
                projects
                    << resultOf(state.createProject(QStringLiteral("P%1").arg(i), QString())).value_or(Project()).id;
                QList<QUuid> videos;
                for (int v = 0; v < videoCounts.at(i); ++v)
                    videos << importInto(state, QStringLiteral("V%1").arg(v)).id;
                firstVideos << videos.value(0);
                // distinct creation times order the projects
                QVERIFY(kvtest::waitForClockToPass(QDateTime::currentDateTime()));
            }
            restart();
        }
        AppState &state = run();
        if (selected < 0) {
            QVERIFY(!state.selectedProjectID());
            QVERIFY(state.projects().isEmpty());
        } else {
            QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(projects.at(selected)));
        }
        QCOMPARE(state.selectedVideoID().has_value(), videoSelected);
        if (videoSelected) {
            QCOMPARE(*state.selectedVideoID(), firstVideos.at(selected));
            QCOMPARE(state.playerViewModel()->currentVideo()->id, firstVideos.at(selected));
        }
    }

    // Statuses, audio locations, progress and positions are stored as they change.
    void aLibraryComesBackIdenticalAfterReopening()
    {
        QStringList before;
        {
            AppState &state = run();
            QVERIFY(resultOf(state.createProject(QStringLiteral("空项目"), QStringLiteral("稍后导入"))));
            Project renamed = state.projects().last();
            renamed.name = QStringLiteral("改名的空项目");
            renamed.updatedAt = QDateTime::currentDateTime();
            QVERIFY(resultOf(state.updateProject(renamed)));

            QVERIFY(kvtest::waitForClockToPass(QDateTime::currentDateTime()));
            QVERIFY(resultOf(state.createProject(QStringLiteral("Lectures"), QString())));
            VideoItem first = importInto(state, QStringLiteral("one"));
            importInto(state, QStringLiteral("two"));
            const VideoItem third = importInto(state, QStringLiteral("three"));

            first = state.currentProjectVideos().first();
            first.status = TranscriptionStatus::completed;
            first.audioFileURL = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("one.wav")));
            first.audioExtractionStatus = AudioExtractionStatus::completed;
            first.currentPosition = 1.25;
            // Handed in one after another without waiting: they are stored in the order made.
            const QFuture<bool> updated = state.updateVideo(first);
            const QFuture<bool> progressed = state.updateVideoProgress(first.id, 0.75, 0.5);
            QVERIFY(resultOf(state.deleteVideo(third.id)));
            QVERIFY(updated.result() && progressed.result());

            QVERIFY(kvtest::waitForClockToPass(QDateTime::currentDateTime()));
            const Project gone =
                resultOf(state.createProject(QStringLiteral("to delete"), QString())).value_or(Project());
            state.deleteProject(gone.id);
            QVERIFY(state.lastError().isEmpty());
            before = describe(state.projects());
            restart();
        }
        AppState &state = run();
        const QStringList after = describe(state.projects());
        QCOMPARE(after, before);
        QCOMPARE(state.projects().size(), 2);
        QCOMPARE(state.projects().first().name, QStringLiteral("Lectures"));
        QCOMPARE(state.projects().last().name, QStringLiteral("改名的空项目"));
        const VideoItem &first = state.projects().first().videos.first();
        QCOMPARE(first.status, TranscriptionStatus::completed);
        QCOMPARE(first.audioExtractionStatus, AudioExtractionStatus::completed);
        QCOMPARE(first.audioFileURL,
                 std::optional<QUrl>(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("one.wav")))));
        QCOMPARE(first.progress, 0.75);
        QCOMPARE(first.learningProgress, 0.5);
        QCOMPARE(first.currentPosition, 1.25);
        QCOMPARE(state.projects().first().videos.size(), 2);
    }

    // Another writer on the same file deleted or edited a project this instance still holds:
    // this instance's stale copy brings nothing back, and a write that cannot land is an
    // error shown to the user, never a success.
    void staleCopiesNeverReviveNorOverwrite_data()
    {
        QTest::addColumn<QString>("elsewhere"); // what the other instance did first
        QTest::addColumn<QString>("here"); // then this one, from its copy
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("stored"); // the project's row after a restart: name|description|deleted
        QTest::newRow("import into a project deleted elsewhere") << "delete"
                                                                 << "import" << true << "P|d|1";
        QTest::newRow("rename a project deleted elsewhere") << "delete"
                                                            << "rename" << true << "P|d|1";
        QTest::newRow("describe a project renamed elsewhere") << "rename"
                                                              << "describe" << false << "R|new|0";
    }

    void staleCopiesNeverReviveNorOverwrite()
    {
        QFETCH(QString, elsewhere);
        QFETCH(QString, here);
        QFETCH(bool, refused);
        QFETCH(QString, stored);
        AppState &state = run();
        const Project project =
            resultOf(state.createProject(QStringLiteral("P"), QStringLiteral("d"))).value_or(Project());
        AppState &second = other();
        QCOMPARE(second.projects().size(), 1);
        if (elsewhere == QLatin1String("delete")) {
            second.deleteProject(project.id);
            // The deletion is written on the database's own thread.
            QTRY_COMPARE(*m_database->read([](Connection &c) {
                return rows::count(c, "SELECT COUNT(*) FROM projects WHERE deleted_at IS NOT NULL");
            }),
                         1);
        } else {
            Project renamed = second.projects().first();
            renamed.name = QStringLiteral("R");
            QVERIFY(resultOf(second.updateProject(renamed)));
        }
        QVERIFY(second.lastError().isEmpty());

        Project edited = state.projects().first(); // still the copy from before
        if (here == QLatin1String("import")) {
            VideoItem video;
            video.id = QUuid::createUuid();
            video.title = QStringLiteral("lecture_a");
            video.fileURL = QUrl::fromLocalFile(m_media);
            video.createdAt = video.updatedAt = QDateTime::currentDateTime();
            QCOMPARE(resultOf(state.addVideoToCurrentProject(video), refused), !refused);
        } else {
            if (here == QLatin1String("rename"))
                edited.name = QStringLiteral("mine");
            else
                edited.description = QStringLiteral("new");
            QCOMPARE(resultOf(state.updateProject(edited), refused), !refused);
        }
        QCOMPARE(state.lastError().isEmpty(), !refused);
        restart();

        AppState &after = run();
        const auto row = m_database->read([&](Connection &c) {
            return rows::fetchOne<ProjectRecord>(c, rows::selectSql<ProjectRecord>("WHERE id = ?"), project.id);
        });
        QVERIFY(row.ok() && row->has_value());
        const ProjectRecord &record = **row;
        QCOMPARE(QStringLiteral("%1|%2|%3").arg(record.name, record.description, record.deletedAt ? "1" : "0"), stored);
        QCOMPARE(*m_database->read([](Connection &c) { return rows::count(c, "SELECT COUNT(*) FROM videos"); }), 0);
        QCOMPARE(after.projects().size(), record.deletedAt ? 0 : 1);
    }

    // A file damaged where the videos are: the window says so instead of showing an empty
    // library, and nothing is written to the file in that session (the launch migration's
    // preference rows and a new project included).
    void aDamagedLibraryIsReportedAndLeftUntouched()
    {
        storeDamagedLibrary();
        if (QTest::currentTestFailed())
            return;
        const QByteArray damaged = fileContents();

        AppState &state = run();
        QVERIFY2(state.lastError().contains(QStringLiteral("malformed")), qPrintable(state.lastError()));
        // The window's lasting notice, made after the read that found the damage, says so at once.
        SavingStatus saving(*m_database);
        QVERIFY(saving.savingOff());
        QVERIFY2(saving.reason().contains(QStringLiteral("malformed")), qPrintable(saving.reason()));
        DataMigrationService migrationService(*m_database);
        MigrationCoordinator migration(migrationService, m_database->dbQueue());
        QFuture<bool> migrated = migration.performAppLaunchMigration();
        QTRY_VERIFY_WITH_TIMEOUT(migrated.isFinished(), 30000);
        QVERIFY(!migrated.result());
        QVERIFY(!resultOf(state.createProject(QStringLiteral("new"), QString())));
        settle(&state);
        QCOMPARE(fileContents(), damaged);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("kelvarion.sqlite-journal"))));
    }

    // Damage found later in the session, on the database's own thread, reaches the window's
    // notice on the notice's thread, once.
    void damageFoundLaterTurnsTheNoticeOn()
    {
        storeDamagedLibrary();
        if (QTest::currentTestFailed())
            return;
        AppDatabase database(m_dir.filePath(QStringLiteral("kelvarion.sqlite")));
        QVERIFY(database.open().ok()); // the schema still reads
        SavingStatus saving(database);
        QVERIFY(!saving.savingOff());
        QSignalSpy changed(&saving, &SavingStatus::changed);
        const auto scan = [&] {
            // COUNT(title): a count of rows alone could come from an index.
            return database.read([](Connection &c) { return rows::count(c, "SELECT COUNT(title) FROM videos"); }).ok();
        };
        bool read = true;
        std::thread([&] { read = scan(); }).join();
        QVERIFY(!read);
        QVERIFY(!saving.savingOff()); // not from the database's thread
        QTRY_VERIFY(saving.savingOff());
        QVERIFY2(saving.reason().contains(QStringLiteral("malformed")), qPrintable(saving.reason()));
        std::thread([&] { read = scan(); }).join();
        settle();
        QCOMPARE(changed.count(), 1);
    }

    // The player starts with the stored global style, and its changes are stored for the next run.
    void subtitleStyleIsReadAtStartAndStored()
    {
        {
            AppDatabase database(m_dir.filePath(QStringLiteral("kelvarion.sqlite")));
            SubtitleStyle stored;
            stored.fontColor = QStringLiteral("#FF0000");
            stored.backgroundColor = QStringLiteral("#0000FF80");
            QVERIFY(GlobalSubtitleStyle::saveToDatabase(stored, database).ok());
        }
        {
            AppState &state = run();
            QCOMPARE(state.playerViewModel()->subtitleFontColor(), QStringLiteral("#FF0000"));
            state.playerViewModel()->updateSubtitleStyle(32, QStringLiteral("#FFFF00"), QStringLiteral("#00000080"));
            restart();
        }
        AppState &state = run();
        QCOMPARE(state.playerViewModel()->subtitleFontColor(), QStringLiteral("#FFFF00"));
        QCOMPARE(state.playerViewModel()->subtitleFontSize(), 32);
    }
};

KV_APP_TEST_MAIN(TestLibraryDatabase)
#include "tst_library_database.moc"
