/*
 * Runs the real services one after the other, without view models, to pin down what each hands to
 * the next. A video is extracted to a WAV, cut into pieces and recognized piece by piece; further
 * tests cover cancelling and the way recognizer failures are classified. The resource and work
 * folders are set up once in initTestCase and shared, except that the failure rows build their own
 * resource folder with a deliberately bad model or audio file. Test slots run in the order they
 * are declared, so the test that lists the whole shared work folder comes before the one that
 * cancels a call there.
 */
#include "GgmlTestModel.h"
#include "MediaFixtures.h"

#include "media/AVAudioExtractionService.h"
#include "media/AudioSegmentationService.h"
#include "media/LocalWhisperTranscriptionService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;

// Lets the enum be used as a test data column, so that a row can state the kind it expects. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(kv::TranscriptionError::Kind)

static const QString kWhisperCli = kvtest::builtWhisperCli();

// The whole road with the real recognizer: a video becomes a WAV, pieces, and timed segments.
// The generated model answers " ok" for every 30 s window of audio it is given.
class TestWhisperCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Filled once by initTestCase; the failure rows also link the working model from here.
    QString m_resources;
    // Shared by several tests, so whatever one of them leaves behind is visible to the next.
    QString m_work;

    // Waits for the call and falls back to a network error saying "timed out". No test expects
    // that error, so a call that hangs cannot pass for an expected failure.
    TranscriptionResult transcribe(LocalWhisperTranscriptionService &service, const QString &audio)
    {
        return kvtest::waitFor(service.transcribe(audio, {}, nullptr, nullptr),
                               TranscriptionResult(TranscriptionError::networkError(QStringLiteral("timed out"))));
    }

private slots:
    void initTestCase()
    {
        // Skipping in initTestCase skips every test of the class, so the tests need no check of
        // their own.
        if (kWhisperCli.isEmpty())
            QSKIP("whisper-cli has not been built: run scripts/setup");
        QVERIFY(m_dir.isValid());
        m_resources = m_dir.filePath(QStringLiteral("resources"));
        m_work = m_dir.filePath(QStringLiteral("work"));
        QString error;
        QVERIFY2(kvtest::makeRecognizerResources(m_resources, &error), qPrintable(error));
    }

    void videoBecomesTimedSegments()
    {
        // 70 s is one full piece of 60 s and a remainder of 10 s, which covers both a piece with
        // several windows and one shorter than a window.
        const QString video = kvtest::makeVideoWithAudio(m_dir.path(), 70);
        QVERIFY(!video.isEmpty());

        AVAudioExtractionService extraction(m_work);
        // The fallback for a timeout is a failed result, so the ok() check below also catches a
        // call that did not finish.
        const AudioExtractionResult wav = kvtest::waitFor(extraction.extractAudio(video, nullptr, nullptr),
                                                          AudioExtractionResult(AudioExtractionError::of(
                                                              AudioExtractionError::Kind::cancelledByUser)));
        QVERIFY(wav.ok());

        AudioSegmentationService segmentation(m_work);
        const SegmentationResult pieces = kvtest::waitFor(segmentation.segmentAudio(wav.value(), nullptr, nullptr),
                                                          SegmentationResult(AudioSegmentationError::of(
                                                              AudioSegmentationError::Kind::audioFileNotFound)));
        QVERIFY(pieces.ok());
        QCOMPARE(pieces.value().size(), 2);

        LocalWhisperTranscriptionService recognizer(m_resources, m_work);
        // Start and end of each segment in one flat list per piece. The first piece has two 30 s
        // windows, giving 0 to 30 and 30 to 60. The second starts at 0 again, because the
        // recognizer's times count from the start of its piece; adding the piece's place in the
        // whole audio is left to the caller.
        const QList<QList<double>> expectedTimes{{0, 30, 30, 60}, {0, 30}};
        for (qsizetype i = 0; i < pieces.value().size(); ++i) {
            const TranscriptionResult result = transcribe(recognizer, pieces.value().at(i).fileURL);
            QVERIFY2(result.ok(), result.ok() ? "" : qPrintable(result.error().description()));
            QList<double> times;
            for (const TranscriptSegment &segment : result->segments) {
                // The model answers with a leading space, so this also checks that the text is
                // trimmed.
                QCOMPARE(segment.text, QStringLiteral("ok"));
                times << segment.startTime << segment.endTime;
            }
            // The second piece is 10 s long; the recognizer's times run past its end.
            QCOMPARE(times, expectedTimes.at(i));
        }

        // The pieces are removed before the folder is listed, otherwise they would be counted with
        // the WAV.
        segmentation.cleanupSegments(pieces.value());
        // Only the extracted WAV stays: it is kept for later runs on the same video.
        QCOMPARE(QDir(m_work).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(wav.value()).fileName()});
    }

    void recognizerFailuresAreReported_data()
    {
        // An empty model stands for the working one and an empty audio for a valid one-second WAV,
        // so each row spoils just one of the two inputs.
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<QString>("message");
        QTest::addColumn<TranscriptionError::Kind>("kind");
        // A model that cannot load fails every piece alike: the kind lets a run stop at once.
        QTest::newRow("corrupt model") << QByteArray("lmgg and nothing else") << QByteArray()
                                       << QStringLiteral("failed to initialize whisper context")
                                       << TranscriptionError::Kind::recognizerUnusable;
        // It says so at once and would compute for minutes before it aborts: it is stopped then.
        QTest::newRow("header-only model")
            << QByteArray::fromStdString(kvtest::ggmlHeaderOnlyModel()) << QByteArray()
            << QStringLiteral("cannot load the Whisper model (stopped): whisper_model_load: WARN no tensors loaded "
                              "from model file")
            << TranscriptionError::Kind::recognizerUnusable;
        // The process reports success here, so the missing output file is what reveals the
        // failure. The fault lies with this piece and not with the model, hence a kind that does
        // not condemn the recognizer.
        QTest::newRow("unreadable audio, exit 0")
            << QByteArray() << QByteArray("RIFF garbage") << QStringLiteral("未找到 Whisper 输出文件")
            << TranscriptionError::Kind::transcriptionFailed;
    }

    // The user switches video while a piece is in the recognizer and the next run starts at
    // once: the first call still ends as cancelled, the second one is untouched.
    void cancelFollowedAtOnceByANewCallEndsTheFirstAsCancelled()
    {
        const QString audioPath = m_dir.filePath(QStringLiteral("cancel.wav"));
        // 5 s at 16000 samples per second, which fits in a single recognizer window.
        QVERIFY(kvtest::writeRampWav(audioPath, 5 * 16000));
        LocalWhisperTranscriptionService recognizer(m_resources, m_work);
        bool started = false;
        QFuture<TranscriptionResult> first =
            recognizer.transcribe(audioPath, {}, this, [&](const TranscriptionProgress &p) {
                // Once set, the flag stays set, so a later stage arriving before the wait looks at
                // it does not hide that processing was reached.
                started = started || p.stage == TranscriptionStage::processing;
            });
        // Cancelling earlier would test a call that has not reached the recognizer yet, which is a
        // different case.
        QVERIFY(QTest::qWaitFor([&] { return started; }, 30000));
        recognizer.cancel();
        // The event loop does not turn between cancel() and this call, so the first call's end is
        // handled when the second has already been made. The cancellation must stay tied to the
        // first call and not be cleared by, or passed on to, the second.
        QFuture<TranscriptionResult> second = recognizer.transcribe(audioPath, {}, nullptr, nullptr);
        // Waiting for the first result also lets the second call go on, since both depend on the
        // same event loop.
        const TranscriptionResult firstResult =
            kvtest::waitFor(first, TranscriptionResult(TranscriptionError::networkError(QStringLiteral("timed out"))));
        QVERIFY(!firstResult.ok());
        QCOMPARE(firstResult.error().kind(), TranscriptionError::Kind::cancelledByUser);
        const TranscriptionResult secondResult =
            kvtest::waitFor(second, TranscriptionResult(TranscriptionError::networkError(QStringLiteral("timed out"))));
        QVERIFY2(secondResult.ok(), secondResult.ok() ? "" : qPrintable(secondResult.error().description()));
    }

    void recognizerFailuresAreReported()
    {
        QFETCH(QByteArray, model);
        QFETCH(QByteArray, audio);
        QFETCH(QString, message);
        QFETCH(TranscriptionError::Kind, kind);
        QTemporaryDir dir;
        // The service looks for the program and the model by fixed names in its resource folder,
        // so each row gets a folder of links and files with these names.
        QVERIFY(QFile::link(kWhisperCli, dir.filePath(QStringLiteral("whisper-cli"))));
        if (model.isEmpty()) {
            QVERIFY(QFile::link(m_resources + QStringLiteral("/ggml-small.bin"),
                                dir.filePath(QStringLiteral("ggml-small.bin"))));
        } else {
            // The file is closed at the end of this block, before the recognizer opens it; the
            // audio file below is handled the same way.
            QFile file(dir.filePath(QStringLiteral("ggml-small.bin")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(model);
        }
        const QString audioPath = dir.filePath(QStringLiteral("piece.wav"));
        if (audio.isEmpty()) {
            // 16000 samples are one second of valid audio, so the model is the cause of the
            // failure in these rows.
            QVERIFY(kvtest::writeRampWav(audioPath, 16000));
        } else {
            QFile file(audioPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(audio);
        }
        // A work folder of its own keeps the leftovers of a failed call out of the shared one.
        LocalWhisperTranscriptionService recognizer(dir.path(), dir.filePath(QStringLiteral("work")));
        const TranscriptionResult result = transcribe(recognizer, audioPath);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), kind);
        // Compared by content, because the message may carry more of the recognizer's lines around
        // the expected part.
        QVERIFY2(result.error().message.contains(message), qPrintable(result.error().message));
        // The shown reason is the recognizer's last lines, not its whole start-up log.
        QVERIFY2(!result.error().message.contains(QStringLiteral("loading model from")),
                 qPrintable(result.error().message));
    }
};

// A core application without a GUI is enough: the services need an event loop but no window.
QTEST_GUILESS_MAIN(TestWhisperCli)
#include "tst_whisper_cli.moc"
