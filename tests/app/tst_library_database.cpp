#include "QueueRoundTrip.h"
#include "TestSupport.h"

#include "app/AppState.h"
#include "database/AppDatabase.h"
#include "database/SubtitleRepository.h"

using namespace kv;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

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

    AppState &run()
    {
        m_state.reset();
        m_database = std::make_unique<AppDatabase>(m_dir.filePath(QStringLiteral("kelvarion.sqlite")));
        m_state.reset(AppState::createDefault(*m_database));
        if (!QTest::qWaitFor([&] { return m_state->isLoaded(); }))
            qWarning("the library was not read");
        settle();
        return *m_state;
    }

    void restart()
    {
        m_state.reset();
        m_database.reset();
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
        [&] { QVERIFY(state.addVideoToCurrentProject(video)); }();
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
                projects << state.createProject(QStringLiteral("P%1").arg(i), QString()).id;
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
            state.createProject(QStringLiteral("空项目"), QStringLiteral("稍后导入"));
            Project renamed = state.projects().last();
            renamed.name = QStringLiteral("改名的空项目");
            renamed.updatedAt = QDateTime::currentDateTime();
            state.updateProject(renamed);

            QVERIFY(kvtest::waitForClockToPass(QDateTime::currentDateTime()));
            state.createProject(QStringLiteral("Lectures"), QString());
            VideoItem first = importInto(state, QStringLiteral("one"));
            importInto(state, QStringLiteral("two"));
            const VideoItem third = importInto(state, QStringLiteral("three"));

            first = state.currentProjectVideos().first();
            first.status = TranscriptionStatus::completed;
            first.audioFileURL = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("one.wav")));
            first.audioExtractionStatus = AudioExtractionStatus::completed;
            first.currentPosition = 1.25;
            state.updateVideo(first);
            state.updateVideoProgress(first.id, 0.75, 0.5);
            state.deleteVideo(third.id);

            QVERIFY(kvtest::waitForClockToPass(QDateTime::currentDateTime()));
            const Project gone = state.createProject(QStringLiteral("to delete"), QString());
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
