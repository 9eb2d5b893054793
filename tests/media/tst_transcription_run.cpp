/*
 * Drives a transcription run from end to end and checks every trace it leaves: progress, database
 * rows, the notification and the files in the work folder. The first test wires a production
 * state, the two view models and the real services to a temporary database, lets
 * TranscriptViewModel start the run and reads the result back from the state. The second test
 * calls AudioProcessingViewModel directly with an already extracted WAV, because it is about how a
 * run ends and not about storage. Both need the built whisper-cli and skip without it.
 */
#include "GgmlTestModel.h"
#include "LogCapture.h"
#include "MediaFixtures.h"
#include "ProductionState.h"
#include "RecordingExporter.h"
#include "StoredVideo.h"
#include "TestDatabase.h"

#include "app/AppState.h"
#include "database/SubtitleRepository.h"
#include "database/TranscriptRepository.h"
#include "media/AVAudioExtractionService.h"
#include "media_vm/AudioProcessingViewModel.h"
#include "media/LocalWhisperTranscriptionService.h"
#include "media_vm/TranscriptViewModel.h"
#include "model/NotificationCenter.h"
#include "model/Subtitle.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;

// Set during static initialization, before any test runs. An empty path means the recognizer was
// not built, and each test then skips itself instead of failing.
static const QString kWhisperCli = kvtest::builtWhisperCli();

// A video in the library becomes a stored transcript and subtitles through the real
// extraction, cutting and recognizer, driven by the view models as the window drives them.
class TestTranscriptionRun : public QObject
{
    Q_OBJECT

private slots:
    void videoInTheLibraryBecomesTranscriptAndSubtitles()
    {
        if (kWhisperCli.isEmpty())
            QSKIP("whisper-cli has not been built: run scripts/setup");
        QTemporaryDir dir;
        const QString resources = dir.filePath(QStringLiteral("resources"));
        const QString work = dir.filePath(QStringLiteral("work"));
        QString error;
        // The recognizer reads its program and model from this folder, so it has to be filled
        // before the service is used.
        QVERIFY2(kvtest::makeRecognizerResources(resources, &error), qPrintable(error));
        // 150 s, three pieces; the sound starts 2 s in.
        const QString videoPath = kvtest::makeVideoWithLateAudio(dir.path(), 150, 2);
        QVERIFY(!videoPath.isEmpty());

        TestDatabase db;
        const auto stored = kvtest::storeVideo(*db, QStringLiteral("课程"), QStringLiteral("第一课"), videoPath, 150);
        QVERIFY(stored);
        const Project &project = stored->project;
        const VideoItem &video = stored->video;

        const std::unique_ptr<AppState> state = kvtest::productionState(*db);
        // The state loads through the event loop. Selecting before it has loaded could look up a
        // project that is not there yet.
        QTRY_VERIFY(state->isLoaded());
        state->selectProject(project.id);
        state->selectVideo(video.id);
        AVAudioExtractionService extraction(work);
        LocalWhisperTranscriptionService recognizer(resources, work);
        AudioSegmentationService segmentation(work);
        // The job works with the three services declared above it, so they are declared first and
        // outlive it.
        AudioProcessingViewModel job(extraction, recognizer, segmentation);
        state->setAudioProcessingViewModel(&job);
        kvtest::RecordingExporter exporter;
        TranscriptViewModel vm(std::make_shared<TranscriptRepository>(*db), std::make_shared<SubtitleRepository>(*db),
                               (*db).dbQueue(), std::make_unique<DefaultSubtitleService>(), exporter);
        // The state and the transcript view model must share the same job: one shows the run that
        // the other starts.
        vm.setAudioProcessingViewModel(&job);
        vm.setAppState(state.get());
        QTRY_VERIFY(vm.currentVideoItem());

        // The list starts with the value before the run and gains one entry per signal, so a
        // repeated or missing signal changes its length and fails the comparison below.
        QList<double> progress{job.transcriptionProgress()};
        connect(&job, &AudioProcessingViewModel::transcriptionProgressChanged, this,
                [&] { progress.append(job.transcriptionProgress()); });
        // The spy has to exist before the run starts, since it records only what is posted after
        // its creation.
        QSignalSpy posted(&NotificationCenter::instance(), &NotificationCenter::posted);

        const QFuture<void> run = vm.startTranscription(*state->selectedVideo(), state.get());
        // qWaitFor keeps the event loop turning while it waits, which a blocking wait on the
        // future would not do; the run's queued signals need that loop.
        QVERIFY(QTest::qWaitFor([&] { return run.isFinished(); }, 500000));

        // Extraction accounts for the first 0.2 and the three pieces share the other 0.8. One
        // finished piece gives 0.2 + 0.8 / 3, about 0.467, two give about 0.733, and the third
        // ends at 1.0.
        QCOMPARE(progress, (QList<double>{0.0, 0.2, 0.2 + 0.8 / 3, 0.2 + 1.6 / 3, 1.0}));
        // Read again from the state after the run, because the result has to show up in the
        // selected video and not just in the database.
        const VideoItem *done = state->selectedVideo();
        QVERIFY(done && done->transcript);
        QCOMPARE(done->status, TranscriptionStatus::done);
        QVERIFY(done->audioFileURL);
        const QList<TranscriptSegment> &segments = done->transcript->segments;
        QVERIFY(segments.size() >= 3);
        bool inLastPiece = false;
        // Equal starts are accepted, but a later segment may not begin before an earlier one, also
        // across the border between two pieces.
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (i > 0)
                QVERIFY(segments.at(i - 1).startTime <= segments.at(i).startTime);
            QVERIFY(!segments.at(i).text.startsWith(QLatin1Char('[')));
            // Pieces are 60 s long, so the third begins at 120 s. A segment the recognizer puts at
            // 0 in that piece must appear at 120 or later; without the added start, its times
            // would begin again at 0.
            inLastPiece = inLastPiece || segments.at(i).startTime >= 120.0;
        }
        QVERIFY2(inLastPiece, "the third piece's times carry its start");
        QCOMPARE(db.count("SELECT COUNT(*) FROM transcripts WHERE video_id = ?", video.id), 1);
        // No filter by video is needed here: the database is new and holds a single video, so the
        // whole table belongs to this run.
        QCOMPARE(db.count("SELECT COUNT(*) FROM transcript_segments"), qint64(segments.size()));
        QCOMPARE(db.count("SELECT COUNT(*) FROM subtitles WHERE video_id = ?", video.id), 1);
        QVERIFY(db.count("SELECT COUNT(*) FROM subtitle_cues") > 0);
        bool announced = false;
        // Each entry holds the signal's arguments, first the notification's name and then its
        // payload. Other notifications may be posted during the run, so they are passed over by
        // name.
        for (const QList<QVariant> &args : posted) {
            if (args.at(0).toString() == subtitleDataGeneratedNotification)
                announced = args.at(1).value<SubtitleDataNotification>().videoId == video.id;
        }
        QVERIFY(announced);
        // Only the extracted WAV stays in the work folder: no pieces, no recognizer output.
        const QStringList left = kvtest::entriesIn(work);
        // The count comes first, so that first() below is not called on an empty list.
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.first().startsWith(QStringLiteral("audio_")) && left.first().endsWith(QStringLiteral(".wav")),
                 qPrintable(left.join(QLatin1Char(' '))));
        // The job is declared after the state and is destroyed before it. Clearing the pointer
        // keeps the state from holding a job that no longer exists.
        state->setAudioProcessingViewModel(nullptr);
    }

    // A model file that is only a header makes the recognizer abort on every piece alike: the
    // run ends on the first piece with the model's sentence, instead of trying each piece
    // twice and storing placeholders.
    void headerOnlyModelEndsTheRunAtOnce()
    {
        if (kWhisperCli.isEmpty())
            QSKIP("whisper-cli has not been built: run scripts/setup");
        QTemporaryDir dir;
        const QString model = dir.filePath(QStringLiteral("header-only.bin"));
        {
            // The inner block closes the file, so all its bytes are on disk before the resources
            // are built from it.
            QFile file(model);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const std::string header = kvtest::ggmlHeaderOnlyModel();
            QCOMPARE(file.write(header.data(), qint64(header.size())), qint64(header.size()));
        }
        const QString resources = dir.filePath(QStringLiteral("resources"));
        const QString work = dir.filePath(QStringLiteral("work"));
        QString error;
        QVERIFY2(kvtest::makeRecognizerResources(resources, &error, model), qPrintable(error));
        // 150 s of extracted audio: three pieces.
        const QString wav = dir.filePath(QStringLiteral("audio.wav"));
        // The count is in samples: 150 s at 16000 per second gives 2,400,000.
        QVERIFY(kvtest::writeRampWav(wav, 150 * 16000));
        VideoItem video;
        video.id = QUuid::createUuid();
        video.title = QStringLiteral("第一课");
        // With the audio already in place, the run can start at cutting. The file lies outside the
        // work folder, which is why that folder can be expected to end up empty.
        video.audioFileURL = QUrl::fromLocalFile(wav);

        AVAudioExtractionService extraction(work);
        LocalWhisperTranscriptionService recognizer(resources, work);
        AudioSegmentationService segmentation(work);
        AudioProcessingViewModel job(extraction, recognizer, segmentation);
        // Capturing starts before the run, so that the recognizer's first start line is among the
        // lines counted below.
        LogCapture capture;
        const QFuture<RunOutcome> run = job.transcribeAudioInSegments(video, {});
        QVERIFY(QTest::qWaitFor([&] { return run.isFinished(); }, 300000));
        const QStringList lines = capture.finish();

        // This line is logged at the start of a recognizer call. Exactly one means there was
        // neither a second try on the first piece nor a call for the other two.
        QCOMPARE(lines.count(QStringLiteral("🎤 LocalWhisperTranscriptionService.transcribe 开始")), 1);
        const RunOutcome outcome = run.result();
        QCOMPARE(outcome.kind, RunOutcome::Kind::failed);
        QVERIFY(!outcome.transcript);
        QVERIFY2(outcome.reason.contains(QStringLiteral("cannot load the Whisper model")), qPrintable(outcome.reason));
        // The user sees the same sentence that the outcome carries, so the two must not drift
        // apart.
        QCOMPARE(job.errorMessageText(), outcome.reason);
        QVERIFY(!job.isProcessing());
        // Polled instead of checked once, so that removal of the pieces may still finish shortly
        // after the future does.
        QTRY_COMPARE(kvtest::entriesIn(work), QStringList());
    }
};

// The include below is needed because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestTranscriptionRun)
#include "tst_transcription_run.moc"
