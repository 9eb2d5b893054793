/*
 * Exercises the project and video repositories, with the transcript, summary, bookmark and chat
 * rows that hang off a video, against a real database. Each test builds its own TestDatabase,
 * passes *t to the repositories it needs, and sets up parents before children: project, then
 * video, then the video's parts. Writes are checked from both sides, by reading back through a
 * repository and by raw SQL through column and count, so a matching mistake in writing and reading
 * still shows. Raw exec calls create states the repositories would not write themselves, such as
 * malformed dates or a dropped table. Two helpers at the top turn videos into comparable JSON, so
 * that the one-call project read can be held against reading video by video.
 */
#include "TestDatabase.h"

#include "database/ChatRepository.h"
#include "database/ProjectRepository.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"
#include "database/VideoTimestampRepository.h"

#include <QJsonArray>

using namespace kv;

namespace {

// A video as the library shows it, without the ids the read makes up afresh each time
// (transcript, segment, summary and chat message ids are not stored).
QJsonObject comparable(const VideoItem &video)
{
    QJsonObject json = video.toJson();
    // The array comes in by value, so the caller's JSON stays as it was. toObject also returns a
    // copy, which is why the edited object has to be assigned back through the iterator; without
    // that the ids would stay in place.
    const auto withoutIds = [](QJsonArray items) {
        for (auto item = items.begin(); item != items.end(); ++item) {
            QJsonObject object = item->toObject();
            object.remove(QStringLiteral("id"));
            *item = object;
        }
        return items;
    };
    // The key is tested first so that a missing transcript stays missing. Without the test, the
    // insert below would give such a video a transcript with no segments, and a video with no
    // transcript would compare equal to one whose transcript is empty.
    if (json.contains(QStringLiteral("transcript"))) {
        QJsonObject transcript = json.value(QStringLiteral("transcript")).toObject();
        transcript.remove(QStringLiteral("id"));
        transcript.insert(QStringLiteral("segments"),
                          withoutIds(transcript.value(QStringLiteral("segments")).toArray()));
        json.insert(QStringLiteral("transcript"), transcript);
    }
    if (json.contains(QStringLiteral("summary"))) {
        QJsonObject summary = json.value(QStringLiteral("summary")).toObject();
        summary.remove(QStringLiteral("id"));
        json.insert(QStringLiteral("summary"), summary);
    }
    // No contains test here: an absent key reads as an empty array, so no history and an empty
    // history compare equal on purpose. Ids other than those removed here are left alone and still
    // take part in the comparison.
    json.insert(QStringLiteral("chatHistory"), withoutIds(json.value(QStringLiteral("chatHistory")).toArray()));
    return json;
}

// The project's videos read one at a time through each part's own read; a part that
// fails to read is left empty.
QList<QJsonObject> readVideoByVideo(AppDatabase &db, const QUuid &projectID)
{
    VideoRepository videos(db);
    VideoTimestampRepository bookmarks(db);
    QList<QJsonObject> items;
    // A failed record read gives an empty list, not an error. The caller compares the list with
    // what fetchVideos returned, so the failure still shows as a mismatch whenever that project
    // has videos.
    const auto records = videos.fetchVideoRecords(projectID);
    if (!records)
        return items;
    for (const VideoRecord &record : records.value()) {
        // Four separate reads per video, each with its own result, so a part that cannot be read
        // does not affect the other three. The project-wide read is expected to isolate damage in
        // the same way.
        const auto transcript = videos.fetchTranscript(record.id);
        const auto summary = videos.fetchSummary(record.id);
        const auto timestamps = bookmarks.fetchTimestamps(record.id);
        const auto chat = videos.fetchChatHistory(record.id);
        // valueOr({}) turns a failed read into the same value as a part that was never stored. The
        // resulting item then goes through comparable, so both sides of the later comparison have
        // had the same ids removed.
        items << comparable(VideoRecord(record).toVideoItem(transcript.valueOr({}), summary.valueOr({}),
                                                            timestamps.valueOr({}), chat.valueOr({})));
    }
    return items;
}

} // namespace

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
        // The deleted project is given the latest creation time, minute 3. If the list forgot to
        // filter it out, it would come first and both the size and the order checks would fail.
        gone.deletedAt = at(4);
        for (const Project &p : {older, newer, gone})
            QVERIFY(projects.createProject(p).ok());

        // Creation goes older, newer, gone, so the expected order, newer before older, cannot come
        // from insertion order.
        const auto live = projects.fetchAllProjectRecords();
        QCOMPARE(live->size(), 2);
        QCOMPARE(live->at(0).name, QStringLiteral("newer"));
        QCOMPARE(live->at(1).name, QStringLiteral("older"));
        QCOMPARE(projects.fetchAllProjects()->size(), 2);

        // Lookup by id does not filter on deletion: the record comes back with its deletedAt
        // filled in, so callers that need a live project have to look at that field themselves.
        const auto found = projects.fetchProjectRecord(gone.id);
        QVERIFY(found->has_value());
        QCOMPARE((*found)->deletedAt, std::optional<QDateTime>(at(4)));
        QVERIFY(projects.fetchProject(gone.id)->has_value());
        // column shows SQL NULL as the text <null>, which tells a project that was never deleted
        // from one whose date was stored as an empty string.
        QCOMPARE(t.column("SELECT deleted_at FROM projects WHERE name = 'older'"),
                 QStringList{QStringLiteral("<null>")});
        // An unknown id is a successful read holding an empty optional. There are two layers to
        // unwrap: the result, then the optional inside it.
        QVERIFY(!projects.fetchProject(QUuid::createUuid())->has_value());
    }

    void projectWritesFailOnDuplicatesAndMissingRows()
    {
        TestDatabase t;
        ProjectRepository projects(*t);
        Project p = makeProject(QStringLiteral("p"), 1);
        QVERIFY(projects.createProject(p).ok());
        // createProject only inserts. A second call with the same id breaks a constraint and is
        // reported as such, rather than overwriting the stored row.
        const auto again = projects.createProject(p);
        QVERIFY(!again.ok());
        QVERIFY(again.error().isConstraintViolation());

        ProjectRecord record = ProjectRecord::fromProject(p);
        record.name = QStringLiteral("renamed");
        QVERIFY(projects.updateProject(record).ok());
        QCOMPARE(t.column("SELECT name FROM projects"), QStringList{QStringLiteral("renamed")});
        // In SQL an UPDATE that matches no row is not an error by itself, so the repository has to
        // report this case on its own. The count that follows shows that the failed update did not
        // insert the project either.
        const auto never = projects.updateProject(ProjectRecord::fromProject(makeProject(QStringLiteral("x"), 2)));
        QVERIFY(!never.ok());
        QCOMPARE(t.count("SELECT COUNT(*) FROM projects"), 1);
    }

    // An edit writes only its own fields: what another writer changed meanwhile stays.
    void projectEditsWriteOnlyTheirFields()
    {
        TestDatabase t;
        ProjectRepository projects(*t);
        const Project p = makeProject(QStringLiteral("p"), 0);
        QVERIFY(projects.createProject(p).ok());
        // Only the fields named in the initializer are set; the rest stay empty and mean "leave
        // this column alone". The second call does not repeat the name, so finding "renamed" at
        // the end proves it did not write back a stale or empty one.
        QVERIFY(projects.updateProjectFields(p.id, {.name = QStringLiteral("renamed")}).ok());
        QVERIFY(projects.updateProjectFields(p.id, {.description = QStringLiteral("new"), .updatedAt = at(5)}).ok());
        // SQL's || gives NULL as soon as one operand is NULL, so a column wiped by an edit would
        // spoil the whole string. created_at still shows minute 0 while updated_at shows minute 5,
        // the value passed in the second edit.
        QCOMPARE(t.column("SELECT name || '|' || description || '|' || created_at || '|' || updated_at FROM projects"),
                 QStringList{QStringLiteral("renamed|new|2024-01-01 00:00:00.000|2024-01-01 00:05:00.000")});
    }

    // Writes from a copy that missed the deletion (another process deleted the project) change
    // no row and are errors; nothing brings the project or its videos back.
    void writesAimedAtADeletedProjectChangeNothing_data()
    {
        // Qt Test runs the test once per row added here. Each text picks a branch of the if chain
        // in the test; a new row needs its own branch, or it lands in the final else, and then
        // fails because no error was noted.
        QTest::addColumn<QString>("write");
        QTest::newRow("whole project row") << "updateProject";
        QTest::newRow("rename only") << "rename";
        QTest::newRow("store a video") << "saveVideo";
        QTest::newRow("whole video row") << "updateVideo";
        QTest::newRow("video progress") << "updateProgress";
        QTest::newRow("delete again") << "softDelete";
    }

    void writesAimedAtADeletedProjectChangeNothing()
    {
        QFETCH(QString, write);
        TestDatabase t;
        ProjectRepository projects(*t);
        VideoRepository videos(*t);
        const Project p = makeProject(QStringLiteral("p"), 0);
        QVERIFY(projects.createProject(p).ok());
        const VideoItem v = makeVideo(QStringLiteral("v"), 1);
        QVERIFY(videos.saveVideo(v, p.id).ok());
        // The result carries a bool: true when this call marked the project deleted, false when it
        // was already marked. The video must be saved before this point, since storing into a
        // deleted project is one of the writes that must fail.
        QCOMPARE(*projects.softDeleteProject(p.id, at(9)), true);
        // quote() turns NULL into the text NULL, so a NULL column cannot blank out the whole
        // concatenated row and hide a change in the others. Ordering by id keeps the two snapshots
        // comparable, and a video added by mistake appears as an extra entry.
        const auto rows = [&] {
            return t.column("SELECT quote(name) || quote(description) || quote(updated_at) || quote(deleted_at) "
                            "FROM projects")
                + t.column("SELECT quote(id) || quote(title) || quote(progress) || quote(updated_at) || "
                           "quote(last_watched_at) FROM videos ORDER BY id");
        };
        const QStringList before = rows();

        std::optional<RepositoryError> failure;
        // A generic lambda, because the writes may return different result types. It records only
        // failures: a write that wrongly succeeds leaves failure empty, and the check after the
        // branches catches that.
        const auto note = [&](const auto &result) {
            if (!result)
                failure = result.error();
        };
        // p was made before the deletion and has no deletedAt, so this record is the stale copy.
        // Writing it in full would clear the deletion date and bring the project back, which is
        // what the update must refuse.
        ProjectRecord whole = ProjectRecord::fromProject(p);
        whole.name = QStringLiteral("back");
        VideoRecord video = VideoRecord::fromVideoItem(v, p.id);
        video.title = QStringLiteral("changed");
        if (write == QLatin1String("updateProject"))
            note(projects.updateProject(whole));
        else if (write == QLatin1String("rename"))
            note(projects.updateProjectFields(p.id, {.name = QStringLiteral("back")}));
        else if (write == QLatin1String("saveVideo"))
            note(videos.saveVideo(makeVideo(QStringLiteral("w"), 2), p.id));
        else if (write == QLatin1String("updateVideo"))
            note(videos.updateVideo(video));
        else if (write == QLatin1String("updateProgress"))
            note(videos.updateProgress(v.id, 0.9));
        else
            QCOMPARE(*projects.softDeleteProject(p.id, at(20)), false); // the first date stays

        // Deleting again is the one case that is not an error: it succeeds with false. The other
        // writes must give notFound, even though the project and video rows still exist in their
        // tables.
        if (write != QLatin1String("softDelete")) {
            QVERIFY(failure);
            QCOMPARE(failure->kind(), RepositoryError::Kind::notFound);
        }
        QCOMPARE(rows(), before);
        // Minute 9 is the first deletion. The repeated delete passes minute 20, which must not
        // replace it.
        QCOMPARE(t.column("SELECT deleted_at FROM projects"), QStringList{QStringLiteral("2024-01-01 00:09:00.000")});
    }

    void nullDescriptionReadsAsEmpty()
    {
        TestDatabase t;
        // The row is inserted by hand to get a real NULL into the description column.
        t.exec("INSERT INTO projects (id, name, description, created_at, updated_at) VALUES (?, 'n', NULL, ?, ?)",
               uuidText(1), at(0), at(0));
        const auto projects = ProjectRepository(*t).fetchAllProjects();
        // The message expression can be evaluated even when the check passes, so error() is only
        // called after ok() has come back false.
        QVERIFY2(projects.ok(), qPrintable(projects.ok() ? QString() : projects.error().description()));
        QCOMPARE(projects->size(), 1);
        // QString treats null and empty strings as equal, so this accepts either one.
        QCOMPARE(projects->at(0).description, QString());
    }

    void videoRowsRoundTrip()
    {
        TestDatabase t;
        const Project p = makeProject(QStringLiteral("p"), 0);
        ProjectRepository(*t).createProject(p);
        VideoRepository videos(*t);
        // The title also ends up in the file path that makeVideo builds, so non-Latin characters
        // and a space go through both the text column and the path column.
        VideoItem v = makeVideo(QStringLiteral("讲座 第一课"), 1);
        v.audioFileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/a b/音频.wav"));
        v.lastWatchedAt = at(9);
        QVERIFY(videos.saveVideo(v, p.id).ok());

        // Locations are stored as plain local paths, without a file scheme or percent-encoding,
        // and are turned back into equal QUrls on reading. A change to this form would make
        // existing rows read differently.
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
        // No child rows were saved, so the parts come back as absent or empty rather than as
        // default-built objects.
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
        // COALESCE replaces only NULL. An empty string would add nothing to the result, so NNN
        // proves that all three columns are NULL and not just blank.
        QCOMPARE(
            t.column(
                "SELECT COALESCE(file_url, 'N') || COALESCE(audio_file_url, 'N') || COALESCE(last_watched_at, 'N') FROM videos"),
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
        // completed and done are two separate values and must not be merged on reading: each has
        // to come back as itself.
        QTest::newRow("completed stays completed")
            << "completed" << TranscriptionStatus::completed << "completed" << AudioExtractionStatus::completed;
        QTest::newRow("done stays done") << "done" << TranscriptionStatus::done << "extracting"
                                         << AudioExtractionStatus::extracting;
        QTest::newRow("not started") << "not_started" << TranscriptionStatus::notStarted << "idle"
                                     << AudioExtractionStatus::idle;
        // A text that matches no known value does not make the row unreadable. It reads as the
        // starting state instead, notStarted for transcription and idle for audio extraction.
        QTest::newRow("unknown texts fall back")
            << "finished" << TranscriptionStatus::notStarted << "paused" << AudioExtractionStatus::idle;
        QTest::newRow("letter case matters")
            << "Completed" << TranscriptionStatus::notStarted << "Error" << AudioExtractionStatus::idle;
    }

    void statusTexts()
    {
        QFETCH(QString, stored);
        QFETCH(TranscriptionStatus, status);
        QFETCH(QString, storedExtraction);
        QFETCH(AudioExtractionStatus, extraction);
        TestDatabase t;
        const QString project = t.addProject(uuidText(1));
        // Raw SQL is needed here, since saveVideo takes enum values and could not store a text
        // such as "finished".
        t.exec(
            "INSERT INTO videos (id, project_id, title, duration, status, audio_extraction_status, created_at, updated_at) "
            "VALUES (?, ?, 'v', 1.0, ?, ?, ?, ?)",
            uuidText(2), project, stored, storedExtraction, at(0), at(0));
        const auto videos = VideoRepository(*t).fetchVideos(QUuid(project));
        QCOMPARE(videos->at(0).status, status);
        QCOMPARE(videos->at(0).audioExtractionStatus, extraction);
        // Unknown texts are left out because they do not survive the trip: "finished" reads as
        // notStarted, which is written as "not_started".
        if (fromRaw<TranscriptionStatus>(stored)) {
            // Writing the value back stores the same text.
            VideoItem copy = videos->at(0);
            // saveVideo inserts and the original row is still there, so the copy needs an id of
            // its own.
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
        // The later video is saved first, so returning rows in insertion order would put it at
        // index 0 and fail.
        videos.saveVideo(late, p.id);
        videos.saveVideo(early, p.id);
        QVERIFY(TranscriptRepository(*t)
                    .saveTranscript(makeTranscript({QStringLiteral("a"), QStringLiteral("b")}), early.id)
                    .ok());
        SummaryRepository summaries(*t);
        // The oldest summary, minute 10, is neither the first nor the last one saved and is not of
        // the overview type. Picking by insertion order, by newest date or by type would each give
        // a different text from "made at 10".
        for (int minute : {30, 10, 20}) {
            Summary s;
            s.id = QUuid::createUuid();
            s.overview = QStringLiteral("made at %1").arg(minute);
            s.createdAt = s.updatedAt = at(minute);
            // Other types sit beside the overview row; readers take the oldest of all.
            const SummaryType type = minute == 30 ? SummaryType::overview
                : minute == 10                    ? SummaryType::keyPoints
                                                  : SummaryType::summary;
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
        // The second video has no parts of its own, so children attached to the wrong video would
        // show up here.
        QVERIFY(!items->at(1).transcript && !items->at(1).summary);

        // fetchProject gives the same videos without their children.
        const auto project = ProjectRepository(*t).fetchProject(p.id);
        QCOMPARE((*project)->videos.size(), 2);
        QCOMPARE((*project)->videos.at(0).title, QStringLiteral("early"));
        QVERIFY(!(*project)->videos.at(0).transcript && (*project)->videos.at(0).chatHistory.isEmpty());
        // A project id with no rows gives a successful empty list, not an error.
        QVERIFY(videos.fetchVideos(QUuid::createUuid())->isEmpty());
    }

    void projectReadMatchesReadingEachVideoAlone()
    {
        TestDatabase t;
        ProjectRepository projects(*t);
        VideoRepository videos(*t);
        TranscriptRepository transcripts(*t);
        SummaryRepository summaries(*t);
        ChatRepository chat(*t);
        const Project first = makeProject(QStringLiteral("first"), 1),
                      second = makeProject(QStringLiteral("second"), 2);
        const Project removed = makeProject(QStringLiteral("removed"), 3);
        // The removed project is still live at this point. It is deleted only after its video is
        // stored, and it is then read along with the others.
        for (const Project &p : {first, second, removed})
            QVERIFY(projects.createProject(p).ok());
        // Created out of order, so the rows' order differs from the videos' order.
        const VideoItem full = makeVideo(QStringLiteral("full"), 3), bare = makeVideo(QStringLiteral("bare"), 1),
                        badChat = makeVideo(QStringLiteral("bad chat"), 2),
                        badParts = makeVideo(QStringLiteral("bad parts"), 1),
                        talk = makeVideo(QStringLiteral("talk"), 2), gone = makeVideo(QStringLiteral("gone"), 1);
        for (const VideoItem &v : {full, bare, badChat})
            QVERIFY(videos.saveVideo(v, first.id).ok());
        for (const VideoItem &v : {talk, badParts})
            QVERIFY(videos.saveVideo(v, second.id).ok());
        QVERIFY(videos.saveVideo(gone, removed.id).ok());
        QVERIFY(*projects.softDeleteProject(removed.id, at(4))); // after its video: none is stored into it later

        for (const VideoItem &v : {full, badChat, badParts, gone})
            QVERIFY(
                transcripts.saveTranscript(makeTranscript({v.title, QStringLiteral("b"), QStringLiteral("c")}), v.id)
                    .ok());
        // A segment stored after the others but placed first.
        t.exec(
            "INSERT INTO transcript_segments VALUES (?, (SELECT id FROM transcripts WHERE video_id = ?), 0, 0.5, 'opening', NULL, -1)",
            uuidText(1), full.id);
        // Both videos get an overview at minute 20 and key points at minute 10, so the older row
        // is the one to be picked. On the second video that same row is damaged further down.
        for (int minute : {20, 10}) {
            Summary s;
            s.id = QUuid::createUuid();
            s.overview = QStringLiteral("made at %1").arg(minute);
            s.keyPoints = {QStringLiteral("k")};
            s.createdAt = s.updatedAt = at(minute);
            QVERIFY(
                summaries.saveSummary(s, full.id, minute == 20 ? SummaryType::overview : SummaryType::keyPoints).ok());
            QVERIFY(summaries.saveSummary(s, badParts.id, minute == 20 ? SummaryType::overview : SummaryType::keyPoints)
                        .ok());
        }
        const VideoContext context{QStringLiteral("full"), 42, QStringLiteral("preview")};
        for (const VideoItem &v : {full, badChat, talk}) {
            QVERIFY(chat.saveMessage({QUuid::createUuid(), ChatRole::user, QStringLiteral("question"), at(7), context},
                                     v.id)
                        .ok());
            QVERIFY(chat.saveMessage({QUuid::createUuid(), ChatRole::assistant, QStringLiteral("answer"), at(8),
                                      std::nullopt},
                                     v.id)
                        .ok());
        }
        // The bookmark at position 90 is stored before the one at 30, and both share a creation
        // time, so only sorting by position puts "early" first.
        t.exec("INSERT INTO video_timestamps VALUES (?, ?, 90, 'late', 'd', ?)", uuidText(2), full.id, at(0));
        t.exec("INSERT INTO video_timestamps VALUES (?, ?, 30, 'early', NULL, ?)", uuidText(3), full.id, at(0));
        // Damage behind the application's back: one row of a part of some videos.
        t.exec("UPDATE chat_messages SET timestamp = 'never' WHERE content = 'answer' AND video_id = ?", badChat.id);
        // The overview row of this video stays readable, yet the video is expected to come back
        // with no summary at all: one bad row makes the whole part unreadable instead of letting
        // the next row stand in. The same holds for chat, where the intact question is dropped
        // along with the damaged answer.
        t.exec("UPDATE summaries SET created_at = 'soon' WHERE video_id = ? AND type = 'key_points'", badParts.id);
        t.exec("UPDATE transcripts SET created_at = 'soon' WHERE video_id = ?", badParts.id);

        for (const Project &p : {first, second, removed}) {
            // The read must succeed for all three projects, damage included, and also for the
            // soft-deleted one, whose video is still returned.
            const auto read = videos.fetchVideos(p.id);
            QVERIFY2(read.ok(), qPrintable(read.ok() ? QString() : read.error().description()));
            QList<QJsonObject> together;
            for (const VideoItem &v : *read)
                together << comparable(v);
            // Lists are compared element by element, so the order of videos has to agree as well
            // as their content.
            QCOMPARE(together, readVideoByVideo(*t, p.id));
        }

        // What both reads agree on is what the fixture holds.
        const auto one = *videos.fetchVideos(first.id);
        QCOMPARE(one.size(), 3);
        // Creation minutes are 1 for bare, 2 for bad chat and 3 for full, while they were saved as
        // full, bare, bad chat.
        QCOMPARE(one.at(0).title, QStringLiteral("bare"));
        QVERIFY(!one.at(0).transcript && !one.at(0).summary && one.at(0).chatHistory.isEmpty());
        QCOMPARE(one.at(1).title, QStringLiteral("bad chat"));
        // The damage stays within its own part: the chat history is gone but all three transcript
        // segments are still there.
        QCOMPARE(one.at(1).transcript->segments.size(), 3);
        QVERIFY(one.at(1).chatHistory.isEmpty());
        const VideoItem &whole = one.at(2);
        // Three segments from makeTranscript plus the one inserted by hand. That one has position
        // -1, so it has to come first although it was stored last.
        QCOMPARE(whole.transcript->segments.size(), 4);
        QCOMPARE(whole.transcript->segments.first().text, QStringLiteral("opening"));
        QCOMPARE(whole.summary->overview, QStringLiteral("made at 10"));
        QCOMPARE(whole.timestamps.size(), 2);
        QCOMPARE(whole.timestamps.first().title, QStringLiteral("early"));
        QCOMPARE(whole.chatHistory.size(), 2);
        QCOMPARE(whole.chatHistory.first().videoContext->transcriptPreview, QStringLiteral("preview"));
        const auto two = *videos.fetchVideos(second.id);
        QCOMPARE(two.size(), 2);
        QCOMPARE(two.at(0).title, QStringLiteral("bad parts"));
        QVERIFY(!two.at(0).transcript && !two.at(0).summary);
        QCOMPARE(two.at(1).chatHistory.size(), 2);
        QCOMPARE(videos.fetchVideos(removed.id)->size(), 1);
    }

    void unreadableRowsAreSkippedNotFatal_data()
    {
        // damage is the SQL to run, videos is how many videos must still be returned, and chatKept
        // says whether the good video keeps its single message.
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<int>("videos");
        QTest::addColumn<bool>("chatKept");
        QTest::newRow("video with a malformed date")
            << QByteArray("UPDATE videos SET updated_at = 'soon' WHERE title = 'bad'") << 1 << true;
        // The bad video has no child rows, so changing its id breaks no foreign key and the
        // statement goes through.
        QTest::newRow("video with a malformed id")
            << QByteArray("UPDATE videos SET id = 'not-a-uuid' WHERE title = 'bad'") << 1 << true;
        // No WHERE is needed because the table holds one message. Damage in a part costs the video
        // only that part, so both videos remain, whereas damage in a video's own row drops that
        // video.
        QTest::newRow("one chat row of a video")
            << QByteArray("UPDATE chat_messages SET timestamp = 'never'") << 2 << false;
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
        // The good video is the older one, so it is at index 0 whether or not the bad one was
        // skipped.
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
        // Taken before the write and moved back by a millisecond, to leave a little slack for the
        // comparisons with the stored times.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);

        QVERIFY(videos.updateProgress(v.id, 0.75).ok());
        // Without a third argument, learning progress keeps its earlier 0.5. The update also
        // stamps both updatedAt and lastWatchedAt with the current time.
        auto row = videos.fetchVideoRecord(v.id);
        QCOMPARE((*row)->progress, 0.75);
        QCOMPARE((*row)->learningProgress, 0.5);
        QVERIFY((*row)->updatedAt >= before && (*row)->lastWatchedAt >= before);
        QCOMPARE((*row)->title, v.title);

        // With the third argument, learning progress is written as well, here going from 0.5 to
        // 0.9.
        QVERIFY(videos.updateProgress(v.id, 0.8, 0.9).ok());
        QCOMPARE((*videos.fetchVideoRecord(v.id))->learningProgress, 0.9);

        const auto missing = videos.updateProgress(QUuid::createUuid(), 0.1);
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error().kind(), RepositoryError::Kind::notFound);
        // The message text itself is pinned, so rewording it in the repository means changing it
        // here too.
        QCOMPARE(missing.error().description(), QStringLiteral("未找到视频"));
    }

    void saveVideoNeedsItsProjectAndAFreshId()
    {
        TestDatabase t;
        VideoRepository videos(*t);
        const VideoItem v = makeVideo(QStringLiteral("v"), 1);
        // A project that never existed is a foreign key violation, unlike a soft-deleted one,
        // which gives notFound. This relies on foreign keys being enforced on the connection.
        const auto orphan = videos.saveVideo(v, QUuid::createUuid());
        QVERIFY(!orphan.ok());
        QVERIFY(orphan.error().isForeignKeyViolation());
        const Project p = makeProject(QStringLiteral("p"), 0);
        ProjectRepository(*t).createProject(p);
        QVERIFY(videos.saveVideo(v, p.id).ok());
        // Saving the same id twice fails instead of replacing the row. The final count of 1 also
        // shows that the orphan attempt left nothing behind.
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
        // The result is the number of videos removed, so an unknown id is a success with 0 and not
        // an error.
        QCOMPARE(*videos.deleteVideo(QUuid::createUuid()), 0);
        QCOMPARE(*videos.deleteVideo(v.id), 1);
        // The two counts are added, so 0 means that both the transcript and, one level further
        // down, its segments went with the video.
        QCOMPARE(t.count("SELECT (SELECT COUNT(*) FROM transcripts) + (SELECT COUNT(*) FROM transcript_segments)"), 0);
    }

    // The work-folder clean-up keeps exactly these files: every project's videos count,
    // a shared file appears once, and a video without audio adds nothing.
    void audioFilePathsSpanTheLibrary()
    {
        TestDatabase t;
        const Project first = makeProject(QStringLiteral("a"), 0), second = makeProject(QStringLiteral("b"), 1);
        ProjectRepository(*t).createProject(first);
        ProjectRepository(*t).createProject(second);
        VideoRepository videos(*t);
        // An empty library succeeds with an empty set, which must stay distinct from a failed
        // read.
        QCOMPARE(*videos.fetchAudioFilePaths(), QSet<QString>());

        const QString shared = QStringLiteral("/work/audio_A B 音频.wav"), own = QStringLiteral("/work/audio_C.wav");
        // The four rows cover a path used in two projects, a video with no audio, and a path used
        // once. project is a reference, so first and second must outlive the array.
        const struct
        {
            const Project &project;
            std::optional<QString> audio;
        } rows[] = {{first, shared}, {first, std::nullopt}, {second, shared}, {second, own}};
        // minute serves as both creation time and title number, which gives each video a distinct
        // title and file path.
        int minute = 2;
        for (const auto &row : rows) {
            VideoItem v = makeVideo(QStringLiteral("v%1").arg(minute), minute);
            ++minute;
            if (row.audio)
                v.audioFileURL = QUrl::fromLocalFile(*row.audio);
            QVERIFY(videos.saveVideo(v, row.project.id).ok());
        }
        // Four videos yield two paths: the shared one is counted once and the missing one is left
        // out, not returned as an empty string.
        QCOMPARE(*videos.fetchAudioFilePaths(), (QSet<QString>{shared, own}));
    }

    // A library that cannot be read reports the failure instead of an empty set, which the
    // clean-up would take as "no audio to keep".
    void audioFilePathsFailWhenTheTableIsUnreadable()
    {
        TestDatabase t;
        t.exec("DROP TABLE videos");
        const auto paths = VideoRepository(*t).fetchAudioFilePaths();
        QVERIFY(!paths);
    }

    void deleteProjectCascadeRemovesOnlyThatProject()
    {
        TestDatabase t;
        const QString doomed = t.addProject(uuidText(1)), kept = t.addProject(uuidText(2));
        // Project ids use 1 and 2, and everything else counts up from 101. Each pass takes nine
        // ids, so the three passes end at 127 without a clash.
        int n = 100;
        for (const QString &project : {doomed, doomed, kept}) {
            const QString video = t.addVideo(uuidText(++n), project);
            const QString transcript = uuidText(++n), subtitle = uuidText(++n);
            // The 'x' dates could not be parsed, but this test only counts and deletes rows and
            // does not load them through the repositories. Parents are inserted before the rows
            // that refer to them.
            t.exec("INSERT INTO transcripts VALUES (?, ?, 't', 'en', NULL, 'x', 'x')", transcript, video);
            t.exec("INSERT INTO transcript_segments VALUES (?, ?, 0, 1, 'a', NULL, 0)", uuidText(++n), transcript);
            t.exec("INSERT INTO subtitles VALUES (?, ?, 'srt', 'zh-CN', 1, NULL, 'x', 'x')", subtitle, video);
            t.exec("INSERT INTO subtitle_cues VALUES (?, ?, 0, 1, 'a', 0)", uuidText(++n), subtitle);
            t.exec("INSERT INTO summaries VALUES (?, ?, 'overview', '{}', 'completed', 'x', 'x')", uuidText(++n),
                   video);
            t.exec("INSERT INTO chat_messages VALUES (?, ?, 'hi', 1, 'x', 1, NULL)", uuidText(++n), video);
            t.exec("INSERT INTO video_timestamps VALUES (?, ?, 5, 'b', NULL, 'x')", uuidText(++n), video);
            t.exec("INSERT INTO learning_analytics VALUES (?, ?, 'play', 'x', NULL)", uuidText(++n), video);
        }
        ProjectRepository projects(*t);
        // Ten counts are joined into one string, one digit per table in the order listed: 2
        // projects, then 3 rows in each of the nine other tables. This works only while every
        // count stays below ten.
        const QByteArray everything =
            "SELECT (SELECT COUNT(*) FROM projects) || (SELECT COUNT(*) FROM videos) || "
            "(SELECT COUNT(*) FROM transcripts) || (SELECT COUNT(*) FROM transcript_segments) || "
            "(SELECT COUNT(*) FROM subtitles) || (SELECT COUNT(*) FROM subtitle_cues) || "
            "(SELECT COUNT(*) FROM summaries) || (SELECT COUNT(*) FROM chat_messages) || "
            "(SELECT COUNT(*) FROM video_timestamps) || (SELECT COUNT(*) FROM learning_analytics)";
        QCOMPARE(t.column(everything.constData()), QStringList{QStringLiteral("2333333333")});

        // An unknown id is accepted and removes nothing, in contrast to updateProject, which
        // reports a missing row.
        QVERIFY(projects.deleteProjectCascade(QUuid::createUuid()).ok());
        QCOMPARE(t.column(everything.constData()), QStringList{QStringLiteral("2333333333")});

        // A step that fails midway leaves every row in place.
        t.exec("ALTER TABLE learning_analytics RENAME TO analytics_elsewhere");
        // With the table renamed, the step that needs it fails. The name has to be restored before
        // counting, because the query reads that table too.
        QVERIFY(!projects.deleteProjectCascade(QUuid(doomed)).ok());
        t.exec("ALTER TABLE analytics_elsewhere RENAME TO learning_analytics");
        QCOMPARE(t.column(everything.constData()), QStringList{QStringLiteral("2333333333")});

        QVERIFY(projects.deleteProjectCascade(QUuid(doomed)).ok());
        // The doomed project owned two of the three videos, so one row per table is left, and the
        // id check confirms that it belongs to the kept project.
        QCOMPARE(t.column(everything.constData()), QStringList{QStringLiteral("1111111111")});
        QCOMPARE(t.column("SELECT id FROM projects"), QStringList{kept});
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
