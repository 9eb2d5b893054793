#include "GgmlTestModel.h"
#include "MediaFixtures.h"
#include "ProductionState.h"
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
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;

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
        QTRY_VERIFY(state->isLoaded());
        state->selectProject(project.id);
        state->selectVideo(video.id);
        AVAudioExtractionService extraction(work);
        LocalWhisperTranscriptionService recognizer(resources, work);
        AudioSegmentationService segmentation(work);
        AudioProcessingViewModel job(extraction, recognizer, segmentation);
        state->setAudioProcessingViewModel(&job);
        TranscriptRepository transcripts(*db);
        SubtitleRepository subtitles(*db);
        TranscriptViewModel vm(transcripts, subtitles, (*db).dbQueue(), std::make_unique<DefaultSubtitleService>());
        vm.setAudioProcessingViewModel(&job);
        vm.setAppState(state.get());
        QTRY_VERIFY(vm.currentVideoItem());

        QList<double> progress{job.transcriptionProgress()};
        connect(&job, &AudioProcessingViewModel::transcriptionProgressChanged, this,
                [&] { progress.append(job.transcriptionProgress()); });
        QSignalSpy posted(&NotificationCenter::instance(), &NotificationCenter::posted);

        const QFuture<void> run = vm.startTranscription(*state->selectedVideo(), state.get());
        QVERIFY(QTest::qWaitFor([&] { return run.isFinished(); }, 500000));

        QCOMPARE(progress, (QList<double>{0.0, 0.2, 0.2 + 0.8 / 3, 0.2 + 1.6 / 3, 1.0}));
        const VideoItem *done = state->selectedVideo();
        QVERIFY(done && done->transcript);
        QCOMPARE(done->status, TranscriptionStatus::done);
        QVERIFY(done->audioFileURL);
        const QList<TranscriptSegment> &segments = done->transcript->segments;
        QVERIFY(segments.size() >= 3);
        bool inLastPiece = false;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (i > 0)
                QVERIFY(segments.at(i - 1).startTime <= segments.at(i).startTime);
            QVERIFY(!segments.at(i).text.startsWith(QLatin1Char('[')));
            inLastPiece = inLastPiece || segments.at(i).startTime >= 120.0;
        }
        QVERIFY2(inLastPiece, "the third piece's times carry its start");
        QCOMPARE(db.count("SELECT COUNT(*) FROM transcripts WHERE video_id = ?", video.id), 1);
        QCOMPARE(db.count("SELECT COUNT(*) FROM transcript_segments"), qint64(segments.size()));
        QCOMPARE(db.count("SELECT COUNT(*) FROM subtitles WHERE video_id = ?", video.id), 1);
        QVERIFY(db.count("SELECT COUNT(*) FROM subtitle_cues") > 0);
        bool announced = false;
        for (const QList<QVariant> &args : posted) {
            if (args.at(0).toString() == subtitleDataGeneratedNotification)
                announced = args.at(1).value<SubtitleDataNotification>().videoId == video.id;
        }
        QVERIFY(announced);
        // Only the extracted WAV stays in the work folder: no pieces, no recognizer output.
        const QStringList left = kvtest::entriesIn(work);
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.first().startsWith(QStringLiteral("audio_")) && left.first().endsWith(QStringLiteral(".wav")),
                 qPrintable(left.join(QLatin1Char(' '))));
        state->setAudioProcessingViewModel(nullptr);
    }
};

QTEST_MAIN(TestTranscriptionRun)
#include "tst_transcription_run.moc"
