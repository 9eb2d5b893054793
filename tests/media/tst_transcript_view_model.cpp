/*
 * Runs the transcript panel's view model through transcription runs and checks that the panel, the
 * database and the application state agree afterwards. init() stores a project with two videos in
 * a fresh database and creates the fakes and the segmentation; a test then adds older rows and
 * scripts the recognizer before start() builds the state, the job and the view model on top. A run
 * cuts the shared 150-second WAV into three pieces, so expected counts are multiples of three.
 * Holding the recognizer at a chosen piece lets a test look at, or interfere with, a run that is
 * still going. cleanup() lets queued database work finish and then takes the objects down, users
 * before the things they use.
 */
#include "DatabaseWork.h"
#include "GuiGapRecorder.h"
#include "ProductionState.h"
#include "QueueRoundTrip.h"
#include "RecordingExporter.h"
#include "MediaFixtures.h"
#include "PipelineFakes.h"
#include "TestDatabase.h"

#include "app/AppState.h"
#include "database/ProjectRepository.h"
#include "database/SubtitleRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"
#include "media_vm/AudioProcessingViewModel.h"
#include "media_vm/TranscriptViewModel.h"
#include "model/NotificationCenter.h"
#include "model/Subtitle.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;
using kvtest::FakeExtraction;
using kvtest::ScriptedRecognizer;

namespace {

// Each call makes a new identifier, so equal times and text still give distinct segments. Copy a
// segment where the identifier has to stay the same, as segmentsDiffer() does.
TranscriptSegment seg(double start, double end, const QString &text)
{
    return {QUuid::createUuid(), start, end, text, 0.95, std::nullopt};
}

// Leaves fullText unset; a test that needs it, such as followsTheSelectedVideo(), fills it in
// before storing.
Transcript transcriptOf(const QUuid &videoId, const QList<TranscriptSegment> &segments)
{
    Transcript t;
    t.id = QUuid::createUuid();
    t.videoID = videoId;
    t.segments = segments;
    t.language = QStringLiteral("auto");
    t.createdAt = t.updatedAt = QDateTime::currentDateTime();
    return t;
}

// Runs the event loop while waiting, so queued signals and finished database work can reach this
// thread. QVERIFY leaves only this helper, so after the 60 s limit the test is marked failed but
// its body goes on.
void waitFor(QFuture<void> future)
{
    QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 60000));
}

} // namespace

// The transcript panel's state over a real database file, the real application state and
// segmentation, and a scripted recognizer.
class TestTranscriptViewModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Written once in initTestCase() and shared by the tests, so no test may change or remove it.
    QString m_wav;
    // New for each test and each data row, so row counts start from what init() stored. It is
    // released last, because the repositories and the state are built over it.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<FakeExtraction> m_extraction;
    std::unique_ptr<ScriptedRecognizer> m_recognizer;
    std::unique_ptr<AudioSegmentationService> m_segmentation;
    // Built over the extraction, the recognizer and the segmentation, so it has to be destroyed
    // before them.
    std::unique_ptr<AudioProcessingViewModel> m_job;
    // Shared with the view model. Tests also write through it directly, to put an older transcript
    // in place ahead of a run.
    std::shared_ptr<TranscriptRepository> m_transcripts;
    std::shared_ptr<SubtitleRepository> m_subtitles;
    // A plain member: one exporter serves the view models of all tests and is not reset between
    // them.
    kvtest::RecordingExporter m_exporter;
    std::unique_ptr<TranscriptViewModel> m_vm;
    QUuid m_projectId;
    // The video that start() selects and the only one stored with an audio file. The other one has
    // none and serves as the target when a test switches videos.
    QUuid m_videoId;
    QUuid m_otherVideoId;

    // The title matters, as a run for an untitled video is refused. Both videos name the same
    // lesson.mp4, which is not created here; what the runs cut is the audio file.
    VideoItem storedVideo(const QString &title, const std::optional<QString> &audio)
    {
        VideoItem v;
        v.id = QUuid::createUuid();
        v.title = title;
        v.duration = 150;
        v.fileURL = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("lesson.mp4")));
        if (audio)
            v.audioFileURL = QUrl::fromLocalFile(*audio);
        // Dated a day back, so a time stamped by a run can be told from the time of import.
        v.createdAt = v.updatedAt = QDateTime::currentDateTime().addDays(-1);
        return v;
    }

    // Asks the state anew on each call, so a check after a run sees the video as the run left it
    // and not through a pointer taken earlier.
    const VideoItem *selected() const { return m_state->selectedVideo(); }

    // Builds the state over the stored library and selects the first video.
    void start()
    {
        // Loading is asynchronous and a selection needs the loaded library, so wait first, then
        // select the project and only then its video. Rows the panel should load have to be stored
        // before this point.
        m_state = kvtest::productionState(**m_db);
        QTRY_VERIFY(m_state->isLoaded());
        m_state->selectProject(m_projectId);
        m_state->selectVideo(m_videoId);
        m_job = std::make_unique<AudioProcessingViewModel>(*m_extraction, *m_recognizer, *m_segmentation,
                                                           AudioProcessingViewModel::Intervals{20, 10, 60000});
        // The state and the view model both receive a bare pointer to the job, while the test
        // keeps ownership.
        m_state->setAudioProcessingViewModel(m_job.get());
        m_vm = std::make_unique<TranscriptViewModel>(m_transcripts, m_subtitles, (**m_db).dbQueue(),
                                                     std::make_unique<DefaultSubtitleService>(), m_exporter);
        m_vm->setAudioProcessingViewModel(m_job.get());
        // Given last, when the video is already selected and the job attached. The view model
        // takes over the selection with some delay, which is what the wait below is for.
        m_vm->setAppState(m_state.get());
        QTRY_VERIFY(m_vm->currentVideoItem());
    }

private slots:
    // 150 s at 16000 Hz are 2400000 samples, cut into pieces ending at 60, 120 and 150 s.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_wav = m_dir.filePath(QStringLiteral("audio.wav"));
        QVERIFY(kvtest::writeRampWav(m_wav, 150 * 16000));
    }

    // Qt Test calls this before each test function and again for each data row. The state, the job
    // and the view model are left to start(), since a test may need rows or a scripted recognizer
    // in place first.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("课程");
        project.createdAt = project.updatedAt = QDateTime::currentDateTime();
        QVERIFY(ProjectRepository(**m_db).createProject(project));
        m_projectId = project.id;
        const VideoItem video = storedVideo(QStringLiteral("第一课"), m_wav);
        const VideoItem other = storedVideo(QStringLiteral("第二课"), std::nullopt);
        QVERIFY(VideoRepository(**m_db).saveVideo(video, m_projectId));
        QVERIFY(VideoRepository(**m_db).saveVideo(other, m_projectId));
        m_videoId = video.id;
        m_otherVideoId = other.id;
        m_transcripts = std::make_shared<TranscriptRepository>(**m_db);
        m_subtitles = std::make_shared<SubtitleRepository>(**m_db);
        m_extraction = std::make_unique<FakeExtraction>();
        m_recognizer = std::make_unique<ScriptedRecognizer>();
        m_segmentation = std::make_unique<AudioSegmentationService>(m_dir.filePath(QStringLiteral("work")));
    }

    void cleanup()
    {
        // The repositories below are used by work still queued on the database's thread.
        QVERIFY((**m_db).dbQueue().waitForDone(std::chrono::minutes(1)));
        // The view model goes first, as it refers to both the job and the state.
        m_vm.reset();
        // The segment comparison tests never call start(), so there may be no state. Where there
        // is one, it has to drop its pointer before the job is destroyed.
        if (m_state)
            m_state->setAudioProcessingViewModel(nullptr);
        m_job.reset();
        m_state.reset();
        m_segmentation.reset();
        m_recognizer.reset();
        m_extraction.reset();
        m_subtitles.reset();
        m_transcripts.reset();
        m_db.reset();
    }

    // Segments the recognizer accepts but the subtitle builder refused cost only their cue.
    void transcriptionStoresTranscriptAndSubtitlesAndUpdatesTheVideo()
    {
        // The older transcript makes the counts below tell replacing from adding: one transcript
        // and 12 segments have to remain, not two and 13.
        QVERIFY(
            m_transcripts->replaceTranscript(transcriptOf(m_videoId, {seg(0, 1, QStringLiteral("旧的"))}), m_videoId));
        m_recognizer->outcome = [](int piece, int) -> TranscriptionResult {
            // Each of the three pieces yields four segments, of which the zero-length one and the
            // blank one give no cue. That makes 3 × 4 = 12 stored segments and 3 × 2 = 6 cues.
            TranscriptionOutput out;
            out.segments = {seg(0, 5, QStringLiteral("第%1段").arg(piece + 1)), seg(5, 5, QStringLiteral("零长度")),
                            seg(6, 8, QStringLiteral("  ")), seg(8, 12, QStringLiteral("结束"))};
            return out;
        };
        start();
        QCOMPARE(m_vm->transcriptionMessage(), QStringLiteral("已加载转录内容"));
        // Created after start(), so whatever is posted while the library loads is not counted.
        QSignalSpy posted(&NotificationCenter::instance(), &NotificationCenter::posted);
        const QDateTime runStart = QDateTime::currentDateTime();

        waitFor(m_vm->startTranscription(*selected(), m_state.get()));

        QCOMPARE(m_recognizer->calls.size(), 3);
        QCOMPARE(m_db->count("SELECT COUNT(*) FROM transcripts WHERE video_id = ?", m_videoId), 1);
        QCOMPARE(m_db->count("SELECT COUNT(*) FROM transcript_segments"), 12);
        QCOMPARE(m_db->count("SELECT COUNT(*) FROM subtitles WHERE video_id = ?", m_videoId), 1);
        QCOMPARE(m_db->count("SELECT COUNT(*) FROM subtitle_cues"), 6);
        // The centre is shared by the whole process and may post other notices, so only those with
        // the subtitle name are picked out; the lambda is called on the spot.
        const auto notices = [&] {
            QList<SubtitleDataNotification> found;
            for (const QList<QVariant> &args : posted) {
                if (args.at(0).toString() == subtitleDataGeneratedNotification)
                    found << args.at(1).value<SubtitleDataNotification>();
            }
            return found;
        }();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().videoId, m_videoId);
        QCOMPARE(notices.first().subtitleData.cues.size(), 6);

        QCOMPARE(selected()->status, TranscriptionStatus::done);
        // The state's copy of the video has to carry the new transcript too, not just the database
        // and the panel.
        QVERIFY(selected()->transcript);
        QCOMPARE(selected()->transcript->segments.size(), 12);
        QCOMPARE(m_vm->segments().size(), 12);
        QVERIFY(!m_vm->isTranscribing());
        QCOMPARE(m_vm->transcriptionMessage(), QStringLiteral("转录完成"));
        QVERIFY(m_vm->hasSelectedVideoTranscript());
        // "Saved at" names the moment this run stored the transcript, not the video's import.
        QCOMPARE(m_vm->lastUpdated(), m_vm->currentVideoItem()->updatedAt);
        // The video was stored with a date of yesterday, so a panel still showing that time fails
        // here.
        QVERIFY2(m_vm->lastUpdated() >= runStart, qPrintable(m_vm->lastUpdated().toString(Qt::ISODateWithMs)));
    }

    // The end of a run stores the transcript, the subtitles and the video row on the database's
    // thread: the window keeps going with thousands of segments while another process holds the
    // file, for a moment (the store waits, then lands) or past the busy timeout (the stored
    // transcript then stays, and the panel says the new one was not stored).
    void endOfRunKeepsTheWindowGoing_data()
    {
        QTest::addColumn<int>("segments");
        QTest::addColumn<int>("heldMs");
        // Each size runs twice, with a hold of 3 s and one of 12 s. Which side of the timeout a
        // hold falls on is decided in the test from the database's own setting.
        for (const int segments : {600, 3000, 10000}) {
            QTest::addRow("%d segments, file held for a moment", segments) << segments << 3000;
            QTest::addRow("%d segments, file held past the busy timeout", segments) << segments << 12000;
        }
    }
    void endOfRunKeepsTheWindowGoing()
    {
        QFETCH(int, segments);
        QFETCH(int, heldMs);
        // A store run on this thread would stop it for the hold, at most for the busy timeout.
        const qint64 busyTimeoutMs = m_db->count("PRAGMA busy_timeout");
        // Decides which outcome to expect. With a timeout of 5000 ms, for example, a hold of 3000
        // lets the store land and one of 12000 makes it fail.
        const bool locked = heldMs > busyTimeoutMs;
        QVERIFY(
            m_transcripts->replaceTranscript(transcriptOf(m_videoId, {seg(0, 1, QStringLiteral("旧的"))}), m_videoId));
        // The division drops the remainder: 10000 segments become 3333 per piece and 9999 in all.
        // The checks therefore use 3 * perPiece rather than the column's value.
        const int perPiece = segments / 3;
        // Stops at the third and last piece, counted from zero, so the file can be locked before
        // the run gets to its final store.
        m_recognizer->holdPiece = 2;
        m_recognizer->outcome = [perPiece](int piece, int) { return kvtest::pieceSegments(piece, perPiece); };
        start();
        const QFuture<void> run = m_vm->startTranscription(*selected(), m_state.get());
        QTRY_VERIFY_WITH_TIMEOUT(m_recognizer->holding(), 30000);

        QProcess holder;
        // The lock is held by a separate process. Its "locked" line is read before the recognizer
        // is released, so the store is sure to meet a locked file.
        holder.start(QStringLiteral(KV_LOCK_HOLDER), {(**m_db).filePath(), QString::number(heldMs)});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        // Started before the release, so the recording covers the whole end of the run, including
        // the store.
        kvtest::GuiGapRecorder gap;
        gap.start();
        m_recognizer->release();
        QVERIFY(QTest::qWaitFor([&] { return run.isFinished(); }, 60000));
        gap.stop();
        // A store on this thread would block for the hold or for the timeout, whichever is
        // shorter, so the allowed gap is derived from the smaller of the two.
        QVERIFY2(gap.longestMs() < kvtest::GuiGapRecorder::boundFor(qMin<qint64>(heldMs, busyTimeoutMs)),
                 qPrintable(QStringLiteral("the GUI thread stopped for %1 ms").arg(gap.longestMs())));

        if (locked) {
            QVERIFY2(m_vm->failure().startsWith(QStringLiteral("转录完成，但保存转录失败：")),
                     qPrintable(m_vm->failure()));
            QVERIFY2(m_vm->failure().contains(QLatin1String("locked")), qPrintable(m_vm->failure()));
            // Ends the hold early, so the counts below do not run into the same lock.
            holder.kill();
            holder.waitForFinished();
            QCOMPARE(m_db->count("SELECT COUNT(*) FROM transcript_segments"), 1);
            QVERIFY(selected()->status != TranscriptionStatus::done);
        } else {
            // Each scripted segment gets a cue here, so both tables hold the same number of rows.
            QCOMPARE(m_db->count("SELECT COUNT(*) FROM transcript_segments"), 3 * perPiece);
            QCOMPARE(m_db->count("SELECT COUNT(*) FROM subtitle_cues"), 3 * perPiece);
            QCOMPARE(selected()->status, TranscriptionStatus::done);
            QCOMPARE(selected()->transcript->segments.size(), 3 * perPiece);
        }
    }

    // The user moves to another video the moment the run ends: the shown list is replaced,
    // yet the transcribed video gets its transcript and subtitles from the run's result.
    void switchAtTheEndStillStoresForTheTranscribedVideo()
    {
        // Two segments from each of three pieces make the six rows and six cues expected below,
        // all of them for the video that was transcribed.
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 2); };
        start();
        // Sender and receiver live on this thread, so the slot runs inside the job's own signal
        // and the selection changes before the run's result is stored. The connection ends with
        // the job in cleanup().
        connect(m_job.get(), &AudioProcessingViewModel::transcriptionMessageChanged, this, [this] {
            if (m_job->transcriptionMessage() == QStringLiteral("分段转录完成"))
                m_state->selectVideo(m_otherVideoId);
        });
        waitFor(m_vm->startTranscription(*selected(), m_state.get()));
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(m_otherVideoId));
        // The state switches at once, while the view model follows later and has to be waited for.
        QTRY_COMPARE(m_vm->currentVideoItem()->id, m_otherVideoId);
        QVERIFY(m_vm->segments().isEmpty());
        QCOMPARE(m_db->count("SELECT COUNT(*) FROM transcript_segments"), 6);
        QCOMPARE(m_db->count("SELECT COUNT(*) FROM subtitles WHERE video_id = ?", m_videoId), 1);
        QCOMPARE(m_db->count("SELECT COUNT(*) FROM subtitle_cues"), 6);
        QCOMPARE(m_db->count("SELECT COUNT(*) FROM subtitles WHERE video_id = ?", m_otherVideoId), 0);
    }

    void storageFailures_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("transcriptSegments"); // rows afterwards
        QTest::addColumn<QStringList>("shown"); // the panel's segments afterwards
        // A refused segment undoes the whole replacement, so the older transcript with its single
        // segment is still stored and shown.
        QTest::newRow("segments of the transcript")
            << QByteArray("transcript_segments") << QStringLiteral("转录完成，但保存转录失败：") << 1
            << QStringList{QStringLiteral("旧的")};
        // The transcript is stored before the subtitles and on its own, so its three new segments
        // stay although the cues are refused. The panel shows these, not the older one.
        QTest::newRow("cues of the subtitles")
            << QByteArray("subtitle_cues") << QStringLiteral("转录完成，但保存字幕失败：") << 3
            << QStringList{QStringLiteral("p0s0"), QStringLiteral("p1s0"), QStringLiteral("p2s0")};
    }

    // A failed write shows the failure, keeps what was stored and leaves the video unfinished.
    // The panel shows what is stored, and says what was not.
    void storageFailures()
    {
        QFETCH(QByteArray, table);
        QFETCH(QString, message);
        QFETCH(int, transcriptSegments);
        QFETCH(QStringList, shown);
        QVERIFY(
            m_transcripts->replaceTranscript(transcriptOf(m_videoId, {seg(0, 1, QStringLiteral("旧的"))}), m_videoId));
        // The trigger makes SQLite refuse each insert into the chosen table, so the error takes
        // the same path as a real write failure. It is created after the older transcript is
        // stored, as that insert would be refused as well.
        const QByteArray trigger =
            "CREATE TRIGGER refuse BEFORE INSERT ON " + table + " BEGIN SELECT RAISE(ABORT, 'disk is full'); END";
        m_db->exec(trigger.constData());
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 1); };
        start();

        waitFor(m_vm->startTranscription(*selected(), m_state.get()));

        QVERIFY2(m_vm->transcriptionMessage().startsWith(message), qPrintable(m_vm->transcriptionMessage()));
        QCOMPARE(m_db->count("SELECT COUNT(*) FROM transcript_segments"), transcriptSegments);
        if (transcriptSegments == 1)
            QCOMPARE(m_transcripts->fetchTranscript(m_videoId).value()->segments.first().text, QStringLiteral("旧的"));
        // A refused cue must not leave an empty subtitle row behind either.
        QCOMPARE(m_db->count("SELECT COUNT(*) FROM subtitles"), 0);
        QVERIFY(selected()->status != TranscriptionStatus::done);
        QStringList texts;
        for (const TranscriptSegment &s : m_vm->segments())
            texts << s.text;
        QCOMPARE(texts, shown);
        QVERIFY2(m_vm->failure().startsWith(message), qPrintable(m_vm->failure()));
        QCOMPARE(m_vm->statusText(), qtTrId("status.transcript_failed"));
    }

    // A run that leaves no transcript (every piece failed, or the model cannot be used) shows
    // the stored transcript again, or none, says why, and offers copy and export only for a
    // stored transcript; another video forgets the failure.
    void failedRunShowsTheStoredTranscript_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("everyPiece"); // else the model is missing
        QTest::newRow("every piece fails, a transcript stored") << true << true;
        QTest::newRow("every piece fails, nothing stored") << false << true;
        QTest::newRow("no model, a transcript stored") << true << false;
        QTest::newRow("no model, nothing stored") << false << false;
    }

    void failedRunShowsTheStoredTranscript()
    {
        QFETCH(bool, stored);
        QFETCH(bool, everyPiece);
        // Two sentences, so the final comparison covers their order as well as their presence.
        const QStringList storedTexts{QStringLiteral("旧的"), QStringLiteral("第二句")};
        if (stored) {
            QVERIFY(m_transcripts->replaceTranscript(
                transcriptOf(m_videoId, {seg(0, 1, storedTexts.at(0)), seg(1, 2, storedTexts.at(1))}), m_videoId));
        }
        const QString reason = QStringLiteral("invalid model data (bad magic)");
        // The two branches fail at different points: a failing outcome lets the run go through its
        // pieces, while an unavailable recognizer ends it before the first one.
        if (everyPiece) {
            m_recognizer->outcome = [reason](int, int) -> TranscriptionResult {
                return TranscriptionError::transcriptionFailed(reason);
            };
        } else {
            m_recognizer->unavailable = TranscriptionError::transcriptionFailed(reason);
        }
        start();
        // Collects each list the panel shows on the way, because the placeholders for failed
        // pieces are gone again once the stored transcript is back.
        QStringList everShown;
        connect(m_vm.get(), &TranscriptViewModel::segmentsChanged, this, [&] {
            for (const TranscriptSegment &s : m_vm->segments())
                everShown << s.text;
        });

        waitFor(m_vm->startTranscription(*selected(), m_state.get()));

        // Six calls for three pieces: a failed piece is tried a second time. Without a model the
        // recognizer is not called at all.
        QCOMPARE(m_recognizer->calls.size(), everyPiece ? 6 : 0);
        if (everyPiece)
            QVERIFY(everShown.contains(QStringLiteral("[转录失败 - 第3段]"))); // shown while it ran
        QStringList texts;
        for (const TranscriptSegment &s : m_vm->segments())
            texts << s.text;
        QCOMPARE(texts, stored ? storedTexts : QStringList());
        QVERIFY(!m_vm->isTranscribing());
        QVERIFY2(m_vm->failure().contains(reason), qPrintable(m_vm->failure()));
        // Read by name as well, the way a QML binding gets it, so the property has to match the
        // getter.
        QCOMPARE(m_vm->property("failure").toString(), m_vm->failure());
        QCOMPARE(m_vm->statusText(), qtTrId("status.transcript_failed"));
        // Whether there is something to copy or export depends on the stored transcript, not on
        // the placeholders that were shown during the run.
        QCOMPARE(m_vm->offersTranscript(), stored);
        QCOMPARE(m_vm->hasSelectedVideoTranscript(), stored);
        QCOMPARE(m_vm->videoId(), m_videoId.toString(QUuid::WithoutBraces));
        QCOMPARE(m_db->count("SELECT COUNT(*) FROM transcript_segments"), stored ? 2 : 0);
        QVERIFY(selected()->status != TranscriptionStatus::done);

        // Still said once the job has cleared its own error; gone with another video.
        m_job->optimizeMemoryUsage();
        // The view model therefore has to keep its own copy of the reason instead of asking the
        // job for it.
        QVERIFY(m_vm->failure().contains(reason));
        m_state->selectVideo(m_otherVideoId);
        QTRY_COMPARE(m_vm->videoId(), m_otherVideoId.toString(QUuid::WithoutBraces));
        QCOMPARE(m_vm->failure(), QString());
        QVERIFY(m_vm->statusText() != qtTrId("status.transcript_failed"));
    }

    // A new run forgets the last one's failure as it starts.
    void newRunForgetsTheFailure()
    {
        m_recognizer->unavailable = TranscriptionError::transcriptionFailed(QStringLiteral("no model"));
        start();
        waitFor(m_vm->startTranscription(*selected(), m_state.get()));
        QVERIFY(!m_vm->failure().isEmpty());
        // Makes the recognizer usable again. The same view model and job go on to the second run,
        // so anything left from the first would show.
        m_recognizer->unavailable.reset();
        m_recognizer->holdPiece = 0;
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 1); };
        const QFuture<void> run = m_vm->startTranscription(*selected(), m_state.get());
        // Checked right after the call, with no event loop in between: the old failure has to be
        // gone, and the panel busy, by the time startTranscription returns.
        QCOMPARE(m_vm->failure(), QString());
        QVERIFY(m_vm->isTranscribing());
        QTRY_VERIFY(m_recognizer->holding());
        // The run cannot finish while the first piece is held, so the release has to come before
        // waiting for it.
        m_recognizer->release();
        waitFor(run);
        QCOMPARE(m_vm->failure(), QString());
        QCOMPARE(m_vm->segments().size(), 3);
    }

    // A missing model fails the run before anything is cut: the stored rows stay.
    void missingModelKeepsTheStoredTranscript()
    {
        QVERIFY(
            m_transcripts->replaceTranscript(transcriptOf(m_videoId, {seg(0, 1, QStringLiteral("旧的"))}), m_videoId));
        // Set before the run, so the recognizer is never called and the older row is never
        // replaced.
        m_recognizer->unavailable = TranscriptionError::transcriptionFailed(QStringLiteral("找不到 Whisper 模型文件"));
        start();
        waitFor(m_vm->startTranscription(*selected(), m_state.get()));
        QVERIFY(m_recognizer->calls.isEmpty());
        QCOMPARE(m_db->count("SELECT COUNT(*) FROM transcript_segments"), 1);
        QVERIFY(m_job->errorMessageText().contains(QStringLiteral("找不到 Whisper 模型文件")));
        QVERIFY(!m_vm->isTranscribing());
    }

    // Goes through a video with segments, one with only a full text, no video and a new project,
    // checking that nothing of the previous selection stays on the panel.
    void followsTheSelectedVideo()
    {
        // A stored full text without segments counts as no transcript.
        Transcript textOnly = transcriptOf(m_otherVideoId, {});
        textOnly.fullText = QStringLiteral("只有全文");
        QVERIFY(m_transcripts->replaceTranscript(textOnly, m_otherVideoId));
        QVERIFY(m_transcripts->replaceTranscript(
            transcriptOf(m_videoId, {seg(0, 1, QStringLiteral("a")), seg(1, 2, QStringLiteral("b"))}), m_videoId));
        start();
        QCOMPARE(m_vm->segments().size(), 2);
        QCOMPARE(m_vm->transcriptionMessage(), QStringLiteral("已加载转录内容"));
        QVERIFY(m_vm->hasSelectedVideoTranscript());

        // The message changes from the loaded one to the one for a video still to be transcribed,
        // so waiting for it shows that the switch has arrived.
        m_state->selectVideo(m_otherVideoId);
        QTRY_COMPARE(m_vm->transcriptionMessage(), QStringLiteral("开始转录"));
        QVERIFY(m_vm->segments().isEmpty());
        QCOMPARE(m_vm->currentVideoItem()->id, m_otherVideoId);
        QCOMPARE(m_vm->videoId(), m_otherVideoId.toString(QUuid::WithoutBraces));
        QVERIFY(!m_vm->hasSelectedVideoTranscript());

        // Without a video the message is empty, which is different from the text for a video that
        // has no transcript.
        m_state->selectVideo(std::nullopt);
        QTRY_VERIFY(!m_vm->currentVideoItem());
        QCOMPARE(m_vm->videoId(), QString());
        QCOMPARE(m_vm->transcriptionMessage(), QString());

        // A new project selects no video, though the id of the one before stays selected.
        m_state->selectVideo(m_videoId);
        QTRY_COMPARE(m_vm->videoId(), m_videoId.toString(QUuid::WithoutBraces));
        QVERIFY(kvtest::resultOf(m_state->createProject(QStringLiteral("新项目"), QString())));
        // Following the selected identifier alone is not enough: it still names the old video
        // while the panel has to be empty.
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(m_videoId));
        QTRY_VERIFY(!m_vm->currentVideoItem());
        QVERIFY(m_vm->segments().isEmpty());
    }

    // The run's video says so in its row while the run goes, and then what the run left: done
    // after a stored transcript, its stored status after a failure.
    void theRunsVideoRowSaysItIsRunning_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("after");
        QTest::newRow("finished") << true << "done";
        // The row falls back to the status stored with the video, which init() left at its initial
        // value.
        QTest::newRow("failed") << false << "not_started";
    }
    void theRunsVideoRowSaysItIsRunning()
    {
        QFETCH(bool, succeeds);
        QFETCH(QString, after);
        // Held at the first piece, so the running status can be read at leisure before the outcome
        // is known.
        m_recognizer->holdPiece = 0;
        m_recognizer->outcome = [succeeds](int piece, int) -> TranscriptionResult {
            if (!succeeds)
                return TranscriptionError::recognizerUnusable(QStringLiteral("broken"));
            return kvtest::pieceSegments(piece, 2);
        };
        start();
        // Reads the row through the state's property, each time anew, so it is the value offered
        // to the interface and not an earlier copy.
        const auto rowStatus = [this] { return m_state->property("selectedVideo").value<VideoRow>().status; };
        QCOMPARE(rowStatus(), QStringLiteral("not_started"));
        const QFuture<void> run = m_vm->startTranscription(*selected(), m_state.get());
        // No events are processed between the start and this line, so the row has to change within
        // the call itself.
        QCOMPARE(rowStatus(), QStringLiteral("in_progress"));
        QTRY_VERIFY_WITH_TIMEOUT(m_recognizer->holding(), 30000);
        QCOMPARE(rowStatus(), QStringLiteral("in_progress"));
        m_recognizer->release();
        waitFor(run);
        QCOMPARE(rowStatus(), after);
        // The job must no longer name a running video, or the row would keep saying that it is in
        // progress.
        QVERIFY(!m_job->runningVideo());
    }

    // Qt signals fire only on change: a run refused before its flags moved must not leave
    // the panel busy.
    void refusedRunDoesNotLeaveThePanelBusy()
    {
        start();
        // A copy loses its title, so the run is refused while the stored video stays as it was.
        VideoItem untitled = *selected();
        untitled.title.clear();
        waitFor(m_vm->startTranscription(untitled, m_state.get()));
        QVERIFY(!m_vm->isTranscribing());
        QVERIFY(m_job->showError());
    }

    void segmentsDiffer_data()
    {
        QTest::addColumn<double>("shift");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("differ");
        QTest::newRow("same") << 0.0 << QStringLiteral("a") << false;
        // This row and the next enclose the tolerance: a start moved from 1 to 1.09 counts as the
        // same, one moved to 1.1 as different. In double arithmetic 1.1 - 1 comes out slightly
        // above 0.1.
        QTest::newRow("times moved under 0.1 s") << 0.09 << QStringLiteral("a") << false;
        QTest::newRow("times moved by 0.1 s") << 0.1 << QStringLiteral("a") << true;
        QTest::newRow("other text") << 0.0 << QStringLiteral("b") << true;
    }

    void segmentsDiffer()
    {
        QFETCH(double, shift);
        QFETCH(QString, text);
        QFETCH(bool, differ);
        // The second segment is a copy with the same identifier, so a difference can come only
        // from the moved start or the text.
        const TranscriptSegment a = seg(1, 2, QStringLiteral("a"));
        TranscriptSegment b = a;
        b.startTime += shift;
        b.text = text;
        QCOMPARE(TranscriptViewModel::segmentsDiffer({a}, {b}), differ);
        // Only the common length is compared.
        QCOMPARE(TranscriptViewModel::segmentsDiffer({a}, {b, seg(5, 6, QStringLiteral("c"))}), differ);
    }

    // A re-published list with the same identifiers and texts is dropped: neither the
    // segments nor the time of the last update move (segmentsDiffer covers moved times).
    void duplicateListsFromTheJobAreDropped()
    {
        // Held at the third piece, the run has published two pieces of three segments each, hence
        // the six expected below. The list is then stable while the test repeats the signal.
        m_recognizer->holdPiece = 2;
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 3); };
        start();
        const QFuture<void> run = m_vm->startTranscription(*selected(), m_state.get());
        QTRY_VERIFY(m_recognizer->holding());
        QCOMPARE(m_vm->segments().size(), 6);
        const QDateTime updated = m_vm->lastUpdated();
        // Created after the six segments have arrived, so any signal it counts comes from the
        // repeated list.
        QSignalSpy segmentsChanged(m_vm.get(), &TranscriptViewModel::segmentsChanged);
        QVERIFY(kvtest::waitForClockToPass(updated)); // a new stamp would differ
        // The job publishes the same list again.
        QMetaObject::invokeMethod(m_job.get(), "transcriptSegmentsChanged");
        QCOMPARE(segmentsChanged.count(), 0);
        QCOMPARE(m_vm->lastUpdated(), updated);
        // Lets the held run come to its end, so the job is not taken down in the middle of it.
        m_recognizer->release();
        waitFor(run);
    }
};

QTEST_MAIN(TestTranscriptViewModel)
#include "tst_transcript_view_model.moc"
