#include "TestDatabase.h"

#include "database/ProjectRepository.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"

using namespace kv;

// Projects and videos: their rows, orders, conversions and the assembled library.
class TestLibrary : public QObject
{
    Q_OBJECT

private slots:
    void projectsComeNewestFirstAndSoftDeletedOnesOnlyById()
    {
        TestDatabase t;
        ProjectRepository projects(*t);
        const Project older = makeProject(QStringLiteral("older"), 1);
        const Project newer = makeProject(QStringLiteral("newer"), 2);
        Project gone = makeProject(QStringLiteral("gone"), 3);
        gone.deletedAt = at(4);
        for (const Project &p : {older, newer, gone})
            QVERIFY(projects.createProject(p).ok());

        const auto live = projects.fetchAllProjectRecords();
        QCOMPARE(live->size(), 2);
        QCOMPARE(live->at(0).name, QStringLiteral("newer"));
        QCOMPARE(live->at(1).name, QStringLiteral("older"));
        QCOMPARE(projects.fetchAllProjects()->size(), 2);

        const auto found = projects.fetchProjectRecord(gone.id);
        QVERIFY(found->has_value());
        QCOMPARE((*found)->deletedAt, std::optional<QDateTime>(at(4)));
        QVERIFY(projects.fetchProject(gone.id)->has_value());
        QCOMPARE(t.column("SELECT deleted_at FROM projects WHERE name = 'older'"), QStringList{QStringLiteral("<null>")});
        QVERIFY(!projects.fetchProject(QUuid::createUuid())->has_value());
    }

    void projectWritesFailOnDuplicatesAndMissingRows()
    {
        TestDatabase t;
        ProjectRepository projects(*t);
        Project p = makeProject(QStringLiteral("p"), 1);
        QVERIFY(projects.createProject(p).ok());
        const auto again = projects.createProject(p);
        QVERIFY(!again.ok());
        QVERIFY(again.error().isConstraintViolation());

        ProjectRecord record = ProjectRecord::fromProject(p);
        record.name = QStringLiteral("renamed");
        QVERIFY(projects.updateProject(record).ok());
        QCOMPARE(t.column("SELECT name FROM projects"), QStringList{QStringLiteral("renamed")});
        const auto never = projects.updateProject(ProjectRecord::fromProject(makeProject(QStringLiteral("x"), 2)));
        QVERIFY(!never.ok());
        QCOMPARE(t.count("SELECT COUNT(*) FROM projects"), 1);
    }

    void nullDescriptionReadsAsEmpty()
    {
        TestDatabase t;
        t.exec("INSERT INTO projects (id, name, description, created_at, updated_at) VALUES (?, 'n', NULL, ?, ?)",
               uuidText(1), at(0), at(0));
        const auto projects = ProjectRepository(*t).fetchAllProjects();
        QVERIFY2(projects.ok(), qPrintable(projects.ok() ? QString() : projects.error().description()));
        QCOMPARE(projects->size(), 1);
        QCOMPARE(projects->at(0).description, QString());
    }

    void videoRowsRoundTrip()
    {
        TestDatabase t;
        const Project p = makeProject(QStringLiteral("p"), 0);
        ProjectRepository(*t).createProject(p);
        VideoRepository videos(*t);
        VideoItem v = makeVideo(QStringLiteral("讲座 第一课"), 1);
        v.audioFileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/a b/音频.wav"));
        v.lastWatchedAt = at(9);
        QVERIFY(videos.saveVideo(v, p.id).ok());

        QCOMPARE(t.column("SELECT file_url FROM videos"), QStringList{QStringLiteral("/videos/讲座 第一课.mp4")});
        QCOMPARE(t.column("SELECT audio_file_url FROM videos"), QStringList{QStringLiteral("/tmp/a b/音频.wav")});
        const auto items = videos.fetchVideos(p.id);
        QCOMPARE(items->size(), 1);
        const VideoItem &back = items->at(0);
        QCOMPARE(back.id, v.id);
        QCOMPARE(back.title, v.title);
        QCOMPARE(back.duration, v.duration);
        QCOMPARE(back.progress, v.progress);
        QCOMPARE(back.learningProgress, v.learningProgress);
        QCOMPARE(back.fileURL, v.fileURL);
        QCOMPARE(back.audioFileURL, v.audioFileURL);
        QCOMPARE(back.createdAt, v.createdAt);
        QCOMPARE(back.lastWatchedAt, v.lastWatchedAt);
        QCOMPARE(back.watchTime, v.watchTime);
        QCOMPARE(back.currentPosition, v.currentPosition);
        QVERIFY(!back.transcript && !back.summary && back.timestamps.isEmpty() && back.chatHistory.isEmpty());
    }

    void absentLocationsAreNull()
    {
        TestDatabase t;
        const Project p = makeProject(QStringLiteral("p"), 0);
        ProjectRepository(*t).createProject(p);
        VideoItem v = makeVideo(QStringLiteral("v"), 1);
        v.fileURL.reset();
        VideoRepository(*t).saveVideo(v, p.id);
        QCOMPARE(t.column("SELECT COALESCE(file_url, 'N') || COALESCE(audio_file_url, 'N') || COALESCE(last_watched_at, 'N') FROM videos"),
                 QStringList{QStringLiteral("NNN")});
        const auto back = VideoRepository(*t).fetchVideos(p.id);
        QVERIFY(!back->at(0).fileURL && !back->at(0).audioFileURL && !back->at(0).lastWatchedAt);
    }

    void statusTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<TranscriptionStatus>("status");
        QTest::addColumn<QString>("storedExtraction");
        QTest::addColumn<AudioExtractionStatus>("extraction");
        QTest::newRow("completed stays completed") << "completed" << TranscriptionStatus::completed << "completed" << AudioExtractionStatus::completed;
        QTest::newRow("done stays done") << "done" << TranscriptionStatus::done << "extracting" << AudioExtractionStatus::extracting;
        QTest::newRow("not started") << "not_started" << TranscriptionStatus::notStarted << "idle" << AudioExtractionStatus::idle;
        QTest::newRow("unknown texts fall back") << "finished" << TranscriptionStatus::notStarted << "paused" << AudioExtractionStatus::idle;
        QTest::newRow("letter case matters") << "Completed" << TranscriptionStatus::notStarted << "Error" << AudioExtractionStatus::idle;
    }

    void statusTexts()
    {
        QFETCH(QString, stored);
        QFETCH(TranscriptionStatus, status);
        QFETCH(QString, storedExtraction);
        QFETCH(AudioExtractionStatus, extraction);
        TestDatabase t;
        const QString project = t.addProject(uuidText(1));
        t.exec("INSERT INTO videos (id, project_id, title, duration, status, audio_extraction_status, created_at, updated_at) "
               "VALUES (?, ?, 'v', 1.0, ?, ?, ?, ?)", uuidText(2), project, stored, storedExtraction, at(0), at(0));
        const auto videos = VideoRepository(*t).fetchVideos(QUuid(project));
        QCOMPARE(videos->at(0).status, status);
        QCOMPARE(videos->at(0).audioExtractionStatus, extraction);
        if (fromRaw<TranscriptionStatus>(stored)) {
            // Writing the value back stores the same text.
            VideoItem copy = videos->at(0);
            copy.id = QUuid::createUuid();
            QVERIFY(VideoRepository(*t).saveVideo(copy, QUuid(project)).ok());
            QCOMPARE(t.column("SELECT status FROM videos WHERE id = ?", copy.id), QStringList{stored});
        }
    }

    void fetchVideosAssemblesOldestFirstWithChildren()
    {
        TestDatabase t;
        const Project p = makeProject(QStringLiteral("p"), 0);
        ProjectRepository(*t).createProject(p);
        VideoRepository videos(*t);
        const VideoItem late = makeVideo(QStringLiteral("late"), 5), early = makeVideo(QStringLiteral("early"), 1);
        videos.saveVideo(late, p.id);
        videos.saveVideo(early, p.id);
        QVERIFY(TranscriptRepository(*t).saveTranscript(makeTranscript({QStringLiteral("a"), QStringLiteral("b")}), early.id).ok());
        SummaryRepository summaries(*t);
        for (int minute : {30, 10, 20}) {
            Summary s;
            s.id = QUuid::createUuid();
            s.overview = QStringLiteral("made at %1").arg(minute);
            s.createdAt = s.updatedAt = at(minute);
            // Other types sit beside the overview row; readers take the oldest of all.
            const SummaryType type = minute == 30 ? SummaryType::overview : minute == 10 ? SummaryType::keyPoints : SummaryType::summary;
            QVERIFY(summaries.saveSummary(s, early.id, type).ok());
        }
        t.exec("INSERT INTO video_timestamps VALUES (?, ?, 30, 'b', NULL, ?)", uuidText(1), early.id, at(0));
        t.exec("INSERT INTO chat_messages VALUES (?, ?, 'hi', 1, ?, 1, NULL)", uuidText(2), early.id, at(0));

        const auto items = videos.fetchVideos(p.id);
        QCOMPARE(items->size(), 2);
        QCOMPARE(items->at(0).title, QStringLiteral("early"));
        QCOMPARE(items->at(0).transcript->segments.size(), 2);
        QCOMPARE(items->at(0).summary->overview, QStringLiteral("made at 10"));
        QCOMPARE(items->at(0).timestamps.size(), 1);
        QCOMPARE(items->at(0).chatHistory.size(), 1);
        QVERIFY(!items->at(1).transcript && !items->at(1).summary);

        // fetchProject gives the same videos without their children.
        const auto project = ProjectRepository(*t).fetchProject(p.id);
        QCOMPARE((*project)->videos.size(), 2);
        QCOMPARE((*project)->videos.at(0).title, QStringLiteral("early"));
        QVERIFY(!(*project)->videos.at(0).transcript && (*project)->videos.at(0).chatHistory.isEmpty());
        QVERIFY(videos.fetchVideos(QUuid::createUuid())->isEmpty());
    }

    void unreadableRowsAreSkippedNotFatal_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<int>("videos");
        QTest::addColumn<bool>("chatKept");
        QTest::newRow("video with a malformed date") << QByteArray("UPDATE videos SET updated_at = 'soon' WHERE title = 'bad'") << 1 << true;
        QTest::newRow("video with a malformed id") << QByteArray("UPDATE videos SET id = 'not-a-uuid' WHERE title = 'bad'") << 1 << true;
        QTest::newRow("one chat row of a video") << QByteArray("UPDATE chat_messages SET timestamp = 'never'") << 2 << false;
    }

    void unreadableRowsAreSkippedNotFatal()
    {
        QFETCH(QByteArray, damage);
        QFETCH(int, videos);
        QFETCH(bool, chatKept);
        TestDatabase t;
        const Project p = makeProject(QStringLiteral("p"), 0);
        ProjectRepository(*t).createProject(p);
        const VideoItem good = makeVideo(QStringLiteral("good"), 1), bad = makeVideo(QStringLiteral("bad"), 2);
        VideoRepository(*t).saveVideo(good, p.id);
        VideoRepository(*t).saveVideo(bad, p.id);
        t.exec("INSERT INTO chat_messages VALUES (?, ?, 'hi', 1, ?, 1, NULL)", uuidText(2), good.id, at(0));
        // Damage the file behind the application's back, as another tool or a bug could.
        t.exec(damage.constData());
        const auto items = VideoRepository(*t).fetchVideos(p.id);
        QVERIFY2(items.ok(), qPrintable(items.ok() ? QString() : items.error().description()));
        QCOMPARE(items->size(), videos);
        QCOMPARE(items->at(0).title, QStringLiteral("good"));
        QCOMPARE(items->at(0).chatHistory.size(), chatKept ? 1 : 0);
    }

    void updateProgressTouchesOnlyItsColumns()
    {
        TestDatabase t;
        const Project p = makeProject(QStringLiteral("p"), 0);
        ProjectRepository(*t).createProject(p);
        VideoRepository videos(*t);
        const VideoItem v = makeVideo(QStringLiteral("v"), 1);
        videos.saveVideo(v, p.id);
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);

        QVERIFY(videos.updateProgress(v.id, 0.75).ok());
        auto row = videos.fetchVideoRecord(v.id);
        QCOMPARE((*row)->progress, 0.75);
        QCOMPARE((*row)->learningProgress, 0.5);
        QVERIFY((*row)->updatedAt >= before && (*row)->lastWatchedAt >= before);
        QCOMPARE((*row)->title, v.title);

        QVERIFY(videos.updateProgress(v.id, 0.8, 0.9).ok());
        QCOMPARE((*videos.fetchVideoRecord(v.id))->learningProgress, 0.9);

        const auto missing = videos.updateProgress(QUuid::createUuid(), 0.1);
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error().kind(), RepositoryError::Kind::notFound);
        QCOMPARE(missing.error().description(), QStringLiteral("未找到视频"));
    }

    void saveVideoNeedsItsProjectAndAFreshId()
    {
        TestDatabase t;
        VideoRepository videos(*t);
        const VideoItem v = makeVideo(QStringLiteral("v"), 1);
        const auto orphan = videos.saveVideo(v, QUuid::createUuid());
        QVERIFY(!orphan.ok());
        QVERIFY(orphan.error().isForeignKeyViolation());
        const Project p = makeProject(QStringLiteral("p"), 0);
        ProjectRepository(*t).createProject(p);
        QVERIFY(videos.saveVideo(v, p.id).ok());
        QVERIFY(!videos.saveVideo(v, p.id).ok());
        QCOMPARE(t.count("SELECT COUNT(*) FROM videos"), 1);
    }

    void deleteVideoCountsAndCascades()
    {
        TestDatabase t;
        const Project p = makeProject(QStringLiteral("p"), 0);
        ProjectRepository(*t).createProject(p);
        VideoRepository videos(*t);
        const VideoItem v = makeVideo(QStringLiteral("v"), 1);
        videos.saveVideo(v, p.id);
        TranscriptRepository(*t).saveTranscript(makeTranscript({QStringLiteral("a")}), v.id);
        QCOMPARE(*videos.deleteVideo(QUuid::createUuid()), 0);
        QCOMPARE(*videos.deleteVideo(v.id), 1);
        QCOMPARE(t.count("SELECT (SELECT COUNT(*) FROM transcripts) + (SELECT COUNT(*) FROM transcript_segments)"), 0);
    }

    void deleteProjectCascadeRemovesOnlyThatProject()
    {
        TestDatabase t;
        const QString doomed = t.addProject(uuidText(1)), kept = t.addProject(uuidText(2));
        int n = 100;
        for (const QString &project : {doomed, doomed, kept}) {
            const QString video = t.addVideo(uuidText(++n), project);
            const QString transcript = uuidText(++n), subtitle = uuidText(++n);
            t.exec("INSERT INTO transcripts VALUES (?, ?, 't', 'en', NULL, 'x', 'x')", transcript, video);
            t.exec("INSERT INTO transcript_segments VALUES (?, ?, 0, 1, 'a', NULL, 0)", uuidText(++n), transcript);
            t.exec("INSERT INTO subtitles VALUES (?, ?, 'srt', 'zh-CN', 1, NULL, 'x', 'x')", subtitle, video);
            t.exec("INSERT INTO subtitle_cues VALUES (?, ?, 0, 1, 'a', 0)", uuidText(++n), subtitle);
            t.exec("INSERT INTO summaries VALUES (?, ?, 'overview', '{}', 'completed', 'x', 'x')", uuidText(++n), video);
            t.exec("INSERT INTO chat_messages VALUES (?, ?, 'hi', 1, 'x', 1, NULL)", uuidText(++n), video);
            t.exec("INSERT INTO video_timestamps VALUES (?, ?, 5, 'b', NULL, 'x')", uuidText(++n), video);
            t.exec("INSERT INTO learning_analytics VALUES (?, ?, 'play', 'x', NULL)", uuidText(++n), video);
        }
        ProjectRepository projects(*t);
        const QByteArray everything = "SELECT (SELECT COUNT(*) FROM projects) || (SELECT COUNT(*) FROM videos) || "
                                      "(SELECT COUNT(*) FROM transcripts) || (SELECT COUNT(*) FROM transcript_segments) || "
                                      "(SELECT COUNT(*) FROM subtitles) || (SELECT COUNT(*) FROM subtitle_cues) || "
                                      "(SELECT COUNT(*) FROM summaries) || (SELECT COUNT(*) FROM chat_messages) || "
                                      "(SELECT COUNT(*) FROM video_timestamps) || (SELECT COUNT(*) FROM learning_analytics)";
        QCOMPARE(t.column(everything.constData()), QStringList{QStringLiteral("2333333333")});

        QVERIFY(projects.deleteProjectCascade(QUuid::createUuid()).ok());
        QCOMPARE(t.column(everything.constData()), QStringList{QStringLiteral("2333333333")});

        // A step that fails midway leaves every row in place.
        t.exec("ALTER TABLE learning_analytics RENAME TO analytics_elsewhere");
        QVERIFY(!projects.deleteProjectCascade(QUuid(doomed)).ok());
        t.exec("ALTER TABLE analytics_elsewhere RENAME TO learning_analytics");
        QCOMPARE(t.column(everything.constData()), QStringList{QStringLiteral("2333333333")});

        QVERIFY(projects.deleteProjectCascade(QUuid(doomed)).ok());
        QCOMPARE(t.column(everything.constData()), QStringList{QStringLiteral("1111111111")});
        QCOMPARE(t.column("SELECT id FROM projects"), QStringList{kept});
    }
};

QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
