/*
 * Drives the audio run, from extraction through cutting to recognition, against a scripted
 * extraction and a scripted recognizer, while the cutting service and the WAV files are real. Most
 * cases go through AudioProcessingViewModel; a few build TranscriptionJob directly to see its
 * signals, its lifetime and the shared RecognizerTurn. A case sets up the doubles first, then
 * starts a run, waits for its future with the event loop turning, and compares outcome, recognizer
 * calls, published state and leftover pieces. Where timing matters, a double holds a call open
 * until the case releases, cancels or replaces the run, so the order of events is fixed by the
 * test and not by sleeping.
 */
#include "QueueRoundTrip.h"
#include "MediaFixtures.h"
#include "PipelineFakes.h"

#include "media_vm/AudioProcessingViewModel.h"
#include "model/TextTable.h"

#include "LogCapture.h"

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;
using kvtest::FakeExtraction;
using kvtest::ScriptedRecognizer;

namespace {

// Keeps the event loop turning until the run ends, because the run's timers and signals need it; a
// plain result() on an unfinished future would block this thread and with it the run.
RunOutcome waitOutcome(QFuture<RunOutcome> future)
{
    // qFatal ends the whole program, since a QVERIFY here could not leave the calling test and
    // result() below would then hang.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        qFatal("the run did not end");
    return future.result();
}

// For cases that only ask whether there is a transcript: a superseded, refused or failed run all
// come back as an empty optional, so use waitOutcome() where the kind matters.
std::optional<Transcript> waitRun(QFuture<RunOutcome> future)
{
    return waitOutcome(std::move(future)).transcript;
}

// What the application state does on a switch of video.
void switchVideo(AudioProcessingViewModel &vm)
{
    vm.cancelExtraction();
    vm.cancelTranscription();
    // Queued, so it runs only when the event loop next turns, which is after the direct
    // resetForNewVideo() below. The cancel therefore finds a view model that has already been
    // reset, and what it sets is the state that stays.
    QMetaObject::invokeMethod(
        &vm, [&vm] { vm.cancelCurrentOperation(); }, Qt::QueuedConnection);
    vm.resetForNewVideo();
}

} // namespace

// Each test function and each data row gets new doubles, a new cutting service, a new view model
// and its own work folder; only the temporary folder and the 150 s WAV are shared, so no case may
// change that file.
class TestAudioProcessing : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_wav150; // 150 s: three pieces
    // Where the cutting service puts its pieces. A case that ends with this folder empty has shown
    // that the run deleted what it cut.
    QString m_work;
    std::unique_ptr<FakeExtraction> m_extraction;
    std::unique_ptr<ScriptedRecognizer> m_recognizer;
    std::unique_ptr<AudioSegmentationService> m_segmentation;
    // Declared after the doubles and the service it is built on, so that it is also destroyed
    // before them if cleanup() has not done so already.
    std::unique_ptr<AudioProcessingViewModel> m_vm;

    // A new id on each call, so two runs never share a video. An empty path stands for a video
    // whose audio was not extracted yet, which sends the run to the extraction first. Nothing here
    // writes lesson.mp4; the scripted extraction does not need it.
    VideoItem video(const QString &audio) const
    {
        VideoItem v;
        v.id = QUuid::createUuid();
        v.title = QStringLiteral("第一课");
        v.fileURL = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("lesson.mp4")));
        // Leaves the optional unset for an empty path; a URL made from an empty string would still
        // count as a value.
        if (!audio.isEmpty())
            v.audioFileURL = QUrl::fromLocalFile(audio);
        return v;
    }

    QStringList workEntries() const { return kvtest::entriesIn(m_work); }

    // Short tick and retry; the clean-up after a run as the case needs it.
    // Whether the elapsed-time clock ticks (every 20 ms here) within the next `ms`.
    bool clockTicks(int ms = 500)
    {
        // The spy is made here, so earlier ticks do not count. The wait ends on the first tick,
        // but a check that the clock stands still takes the full time.
        QSignalSpy ticks(m_vm.get(), &AudioProcessingViewModel::currentTimerTimeChanged);
        return ticks.wait(ms);
    }

    // Builds a view model, not a TranscriptionJob. The three intervals are in milliseconds: clock
    // tick, wait before a retry, and delay of the clean-up after a run.
    std::unique_ptr<AudioProcessingViewModel> makeJob(AudioProcessingViewModel::Intervals intervals)
    {
        return std::make_unique<AudioProcessingViewModel>(*m_extraction, *m_recognizer, *m_segmentation, intervals);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // 150 * 16000 is 2,400,000 samples, 150 s at 16 kHz, which the service cuts at 60 s into
        // pieces of 60, 60 and 30 s. Many expected values below rest on this division.
        m_wav150 = m_dir.filePath(QStringLiteral("audio_150.wav"));
        QVERIFY(kvtest::writeRampWav(m_wav150, 150 * 16000));
    }

    // Runs before each test function and each data row. The random folder name keeps pieces left
    // by one case from showing up in the checks of the next.
    void init()
    {
        m_work = m_dir.filePath(QStringLiteral("work-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        m_extraction = std::make_unique<FakeExtraction>();
        m_recognizer = std::make_unique<ScriptedRecognizer>();
        m_segmentation = std::make_unique<AudioSegmentationService>(m_work);
        // A clean-up delay of 60 s lies far beyond a normal case, so the message, error and
        // duration that a run leaves can be checked before they are cleared. The 10 ms retry keeps
        // the failing cases short.
        m_vm = makeJob({20, 10, 60000});
    }

    // The view model goes first because it works with the other three objects; the doubles must
    // still exist while it shuts down.
    void cleanup()
    {
        m_vm.reset();
        m_segmentation.reset();
        m_recognizer.reset();
        m_extraction.reset();
    }

    void formatDuration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << QStringLiteral("0.0秒");
        QTest::newRow("59.94") << 59.94 << QStringLiteral("59.9秒");
        // The choice between seconds and minutes is made on the unrounded value: 59.99 is below
        // 60, so it stays in seconds and is then rounded to 60.0, not turned into one minute.
        QTest::newRow("59.99 rounds up below a minute") << 59.99 << QStringLiteral("60.0秒");
        QTest::newRow("60") << 60.0 << QStringLiteral("1分0.0秒");
        QTest::newRow("75.5") << 75.5 << QStringLiteral("1分15.5秒");
        // 725.5 is 12 * 60 + 5.5; the seconds part is not padded to two digits.
        QTest::newRow("725.5") << 725.5 << QStringLiteral("12分5.5秒");
        QTest::newRow("an hour stays in minutes") << 3600.0 << QStringLiteral("60分0.0秒");
    }

    void formatDuration()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        // The namespace is needed: inside this class the bare name finds the test slot itself.
        QCOMPARE(kv::formatDuration(seconds), text);
    }

    // The collected segments as "text@start" or "text@start:confidence", in collection order.
    void assembledTranscript_data()
    {
        QTest::addColumn<QStringList>("collected");
        QTest::addColumn<QString>("fullText");
        QTest::addColumn<QVariant>("confidence"); // invalid: none
        QTest::newRow("nothing collected") << QStringList() << QString() << QVariant();
        // The mean is (0.9 + 0.9 + 0.6) / 3 = 0.8, and the text follows the start times although
        // the last piece was collected first.
        QTest::newRow("sorted by start") << QStringList{"c@120:0.9", "a@0:0.9", "b@60:0.6"} << QStringLiteral("a b c")
                                         << QVariant(0.8);
        // The sort has to be stable: "first" moves to the front, while the three segments at 60 s
        // stay in the order second, x, y.
        QTest::newRow("equal starts keep collection order")
            << QStringList{"second@60:1", "first@0:1", "x@60:1", "y@60:1"} << QStringLiteral("first second x y")
            << QVariant(1.0);
        QTest::newRow("no confidence anywhere") << QStringList{"a@0", "b@1"} << QStringLiteral("a b") << QVariant();
        // A missing confidence counts as 0 once at least one segment has a value: (0.9 + 0 + 0.0)
        // / 3 = 0.3. In the row above no segment has one, and the transcript then has none either.
        QTest::newRow("missing confidences count in the mean")
            << QStringList{"a@0:0.9", "b@1", "c@2:0.0"} << QStringLiteral("a b c") << QVariant(0.3);
    }

    void assembledTranscript()
    {
        QFETCH(QStringList, collected);
        QFETCH(QString, fullText);
        QFETCH(QVariant, confidence);
        QList<TranscriptSegment> segments;
        for (const QString &entry : collected) {
            // "c@120:0.9" gives the text c, the start 120 and the confidence 0.9; "a@0" has no
            // colon and so no confidence.
            const QStringList textAndRest = entry.split(QLatin1Char('@'));
            const QStringList startAndConfidence = textAndRest.at(1).split(QLatin1Char(':'));
            TranscriptSegment s;
            s.id = QUuid::createUuid();
            s.text = textAndRest.at(0);
            s.startTime = startAndConfidence.at(0).toDouble();
            s.endTime = s.startTime + 1;
            // Left unset when there is no third part, since an absent confidence and a confidence
            // of 0.0 are different inputs here.
            if (startAndConfidence.size() > 1)
                s.confidence = startAndConfidence.at(1).toDouble();
            segments.append(s);
        }
        const QUuid videoId = QUuid::createUuid();
        const Transcript transcript = assembleTranscript(videoId, QStringLiteral("auto"), segments);
        QCOMPARE(transcript.videoID, videoId);
        QCOMPARE(transcript.language, std::optional<QString>(QStringLiteral("auto")));
        QVERIFY(!transcript.id.isNull());
        QCOMPARE(transcript.fullText, std::optional<QString>(fullText));
        QStringList texts;
        for (const TranscriptSegment &s : transcript.segments)
            texts.append(s.text);
        QCOMPARE(texts.join(QLatin1Char(' ')), fullText);
        // Presence is compared first, and a mismatch leaves the function, so the dereference below
        // only happens when there is a value.
        QCOMPARE(transcript.confidence.has_value(), confidence.isValid());
        if (confidence.isValid())
            QVERIFY(qAbs(*transcript.confidence - confidence.toDouble()) < 1e-9);
    }

    // Three pieces of 60, 60 and 30 s. `failing` lists "piece:attempt" calls that fail
    // ("piece:*" for every attempt); `published` the sizes of the lists the view saw.
    void pieceOutcomes_data()
    {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QList<int>>("published");
        QTest::addColumn<double>("confidence");
        // The pieces yield 4, 2 and 1 segments. The view is not expected to see the first 4 on
        // their own: its lists have 6 (4 + 2), then 7, then 7 once more at the end of the run.
        QTest::newRow("every piece ok") << QList<int>{4, 2, 1} << QStringList() << QStringList{"0/1", "1/1", "2/1"}
                                        << QList<int>{6, 7, 7} << 0.95;
        // The call list shows the retry as "1/2" before piece 2 is begun. After a successful retry
        // nothing differs from a run without failures.
        QTest::newRow("the second piece fails once")
            << QList<int>{4, 2, 1} << QStringList{"1:1"} << QStringList{"0/1", "1/1", "1/2", "2/1"}
            << QList<int>{6, 7, 7} << 0.95;
        // After two failed attempts the piece is replaced by one placeholder, so its count of 5 is
        // never used: 2 + 1 + 1 makes 4 segments. The placeholder's 0.0 enters the mean, (0.95 * 3
        // + 0.0) / 4 = 0.7125.
        QTest::newRow("the third piece fails twice")
            << QList<int>{2, 1, 5} << QStringList{"2:*"} << QStringList{"0/1", "1/1", "2/1", "2/2"}
            << QList<int>{3, 4, 4} << (0.95 * 3 + 0.0) / 4;
        // An empty answer is a success and not a failure: there is no second attempt and no
        // placeholder, and the list is published again with its 3 segments unchanged.
        QTest::newRow("a piece without speech") << QList<int>{3, 0, 1} << QStringList()
                                                << QStringList{"0/1", "1/1", "2/1"} << QList<int>{3, 3, 4, 4} << 0.95;
    }

    void pieceOutcomes()
    {
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, failing);
        QFETCH(QStringList, calls);
        QFETCH(QList<int>, published);
        QFETCH(double, confidence);
        // Pieces count from 0 and attempts from 1. The lambda refers to locals of this function,
        // so the run has to be over before the function returns.
        m_recognizer->outcome = [&](int piece, int attempt) -> TranscriptionResult {
            if (failing.contains(QStringLiteral("%1:*").arg(piece))
                || failing.contains(QStringLiteral("%1:%2").arg(piece).arg(attempt)))
                return TranscriptionError::transcriptionFailed(QStringLiteral("boom"));
            return kvtest::pieceSegments(piece, counts.at(piece));
        };
        // Both recorders are connected before the run starts, because its first changes may come
        // before the call returns.
        QList<double> progress;
        QList<int> sizes;
        connect(m_vm.get(), &AudioProcessingViewModel::transcriptionProgressChanged, this,
                [&] { progress.append(m_vm->transcriptionProgress()); });
        connect(m_vm.get(), &AudioProcessingViewModel::transcriptSegmentsChanged, this,
                [&] { sizes.append(int(m_vm->transcriptSegments().size())); });

        const VideoItem v = video(m_wav150);
        auto future = m_vm->transcribeAudioInSegments(v, {QStringLiteral("auto"), true, false, std::nullopt});
        // The stored audio is cut on a worker, which on a busy machine may be done before the
        // call returns: the run then went ahead at once, and said so.
        QVERIFY(m_vm->transcriptionProgress() == 0.0 || !progress.isEmpty());
        QVERIFY(m_vm->isProcessing());
        sizes.clear(); // the reset's empty list
        const std::optional<Transcript> transcript = waitRun(future);

        QVERIFY(transcript);
        QCOMPARE(m_recognizer->calls, calls);
        QCOMPARE(m_recognizer->maxInFlight, 1);
        // Progress stands at 0.2 before the first piece is done, and the remaining 0.8 is shared
        // equally by the three pieces whatever their length: about 0.467, 0.733 and 1.0. A failed
        // or empty piece moves it on like any other.
        QCOMPARE(progress, (QList<double>{0.2, 0.2 + 0.8 / 3, 0.2 + 1.6 / 3, 1.0}));
        QCOMPARE(sizes, published);
        QCOMPARE(transcript->videoID, v.id);
        QCOMPARE(transcript->language, std::optional<QString>(QStringLiteral("auto")));
        QVERIFY(qAbs(*transcript->confidence - confidence) < 1e-9);
        QStringList texts;
        for (qsizetype i = 0; i < transcript->segments.size(); ++i) {
            const TranscriptSegment &s = transcript->segments.at(i);
            texts << s.text;
            if (i > 0)
                QVERIFY(transcript->segments.at(i - 1).startTime <= s.startTime);
            // Only a placeholder's text starts with a bracket. Its number counts from 1, so the
            // piece with index 2 is named as the third.
            if (s.text.startsWith(QLatin1Char('['))) {
                QCOMPARE(s.text, QStringLiteral("[转录失败 - 第3段]"));
                QCOMPARE(s.startTime, 120.0);
                // The placeholder covers its whole piece, from 2 * 60 s to the end of the audio;
                // the last piece is only 30 s long, hence 150 and not 180.
                QCOMPARE(s.endTime, 150.0);
                QCOMPARE(s.confidence, std::optional<double>(0.0));
            } else {
                // "p<piece>s<i>" was said i*10 s into its piece.
                const int piece = s.text.mid(1, 1).toInt();
                // For "p1s1" the piece is 1 and the index 1, so the start is 1 * 60 + 1 * 10 = 70
                // s and the end 80 s. This shows that times within a piece were moved to times
                // within the whole audio.
                const int index = s.text.mid(3).toInt();
                QCOMPARE(s.startTime, piece * 60.0 + index * 10.0);
                QCOMPARE(s.endTime, piece * 60.0 + index * 10.0 + 10.0);
            }
        }
        QCOMPARE(*transcript->fullText, texts.join(QLatin1Char(' ')));
        // The list the view ends with must match the returned transcript, placeholder included.
        QCOMPARE(m_vm->transcriptSegments().size(), transcript->segments.size());
        QCOMPARE(m_vm->transcriptSegments().last().text, transcript->segments.last().text);
        QCOMPARE(m_vm->transcriptSegments().last().startTime, transcript->segments.last().startTime);
        QCOMPARE(m_vm->transcriptionMessage(), QStringLiteral("分段转录完成"));
        // The index stays at the total after the run; it is not set back to 0 here.
        QCOMPARE(m_vm->currentSegmentIndex(), 3);
        QCOMPARE(m_vm->totalSegments(), 3);
        QVERIFY(!m_vm->isProcessing() && !m_vm->isTranscribing() && !m_vm->isExtractingAudio());
        QVERIFY(!m_vm->currentTaskId());
        // The clock must have stopped, while the duration checked next must still be there.
        QVERIFY(!clockTicks());
        QVERIFY(m_vm->transcriptionDuration());
        QVERIFY(!m_vm->showError());
        QCOMPARE(workEntries(), QStringList());
    }

    // Only placeholders would replace the user's transcript: the run fails instead.
    void everyPieceFailingFailsTheRun()
    {
        m_recognizer->outcome = [](int, int) -> TranscriptionResult {
            return TranscriptionError::transcriptionFailed(QStringLiteral("模型无法读取"));
        };
        const std::optional<Transcript> transcript = waitRun(m_vm->transcribeAudioInSegments(video(m_wav150), {}));
        QVERIFY(!transcript);
        // Three pieces with two attempts each: one piece failing for good does not stop the others
        // from being tried.
        QCOMPARE(m_recognizer->calls.size(), 6);
        QVERIFY(m_vm->showError());
        QVERIFY2(m_vm->errorMessageText().contains(QStringLiteral("模型无法读取")),
                 qPrintable(m_vm->errorMessageText()));
        QVERIFY(!m_vm->isProcessing());
        QCOMPARE(workEntries(), QStringList());
    }

    // A recognizer that cannot load its model or cannot start fails every piece alike: the run
    // ends on the first such answer with its reason, without a retry or a placeholder.
    void unusableRecognizerEndsTheRunAtOnce_data()
    {
        // Both rows have to stop at the first unusable answer: in the second there is neither a
        // "1/2", which would be a retry, nor a "2/1", which would be the next piece.
        QTest::addColumn<int>("failingPiece");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("on the first piece") << 0 << QStringList{"0/1"};
        QTest::newRow("after a piece went well") << 1 << QStringList{"0/1", "1/1"};
    }

    void unusableRecognizerEndsTheRunAtOnce()
    {
        QFETCH(int, failingPiece);
        QFETCH(QStringList, calls);
        const QString reason = QStringLiteral("whisper-cli 无法加载 Whisper 模型（退出码 3）");
        m_recognizer->outcome = [&](int piece, int) -> TranscriptionResult {
            // Later pieces would fail too, as with a real missing model, so a run that wrongly
            // went on would show up in the call list.
            if (piece >= failingPiece)
                return TranscriptionError::recognizerUnusable(reason);
            return kvtest::pieceSegments(piece, 1);
        };
        const std::optional<Transcript> transcript = waitRun(m_vm->transcribeAudioInSegments(video(m_wav150), {}));
        // The segments already collected from a good first piece are given up; the caller gets no
        // partial transcript.
        QVERIFY(!transcript);
        QCOMPARE(m_recognizer->calls, calls);
        QVERIFY(m_vm->showError());
        QCOMPARE(m_vm->errorMessageText(), QStringLiteral("转录失败：") + reason);
        QVERIFY(!m_vm->isProcessing() && !m_vm->isTranscribing());
        QVERIFY(!m_vm->currentTaskId());
        QCOMPARE(workEntries(), QStringList());
    }

    void missingModelStopsBeforeAnyWork()
    {
        // The recognizer reports itself unusable before any call. The video has no stored audio on
        // purpose: zero extractions then prove that this check comes before the audio step.
        m_recognizer->unavailable = TranscriptionError::transcriptionFailed(QStringLiteral("找不到 Whisper 模型文件"));
        const std::optional<Transcript> transcript = waitRun(m_vm->transcribeAudioInSegments(video(QString()), {}));
        QVERIFY(!transcript);
        QVERIFY(m_recognizer->calls.isEmpty());
        QCOMPARE(m_extraction->calls, 0);
        QVERIFY(m_vm->transcriptionMessage().contains(QStringLiteral("找不到 Whisper 模型文件")));
        QVERIFY(m_vm->showError());
        QVERIFY2(m_vm->errorMessageText().contains(QStringLiteral("找不到 Whisper 模型文件")),
                 qPrintable(m_vm->errorMessageText()));
        QVERIFY(!m_vm->isProcessing());
        QVERIFY(!m_vm->currentTaskId());
        QCOMPARE(workEntries(), QStringList());
    }

    // A video without sound (or one that cannot be read) says why the run stopped.
    void failedExtractionNamesTheReason()
    {
        m_extraction->failure = AudioExtractionError::of(AudioExtractionError::Kind::audioTrackNotFound);
        const std::optional<Transcript> transcript = waitRun(m_vm->transcribeAudioInSegments(video(QString()), {}));
        QVERIFY(!transcript);
        QCOMPARE(m_extraction->calls, 1);
        QVERIFY(m_recognizer->calls.isEmpty());
        QVERIFY(m_vm->showError());
        const QString shown = m_vm->errorMessageText();
        // The message opens with the general sentence and also carries the extraction's own
        // description, so both parts are checked apart.
        QVERIFY2(shown.startsWith(QStringLiteral("音频提取失败，无法进行转录")), qPrintable(shown));
        QVERIFY2(shown.contains(m_extraction->failure->description()), qPrintable(shown));
        QVERIFY(!m_vm->isProcessing());
    }

    // What the log tells about the audio step, and the closing line only where a run went
    // through its end steps.
    void runLogLines_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("inOrder"); // "@" stands for the WAV's path
        QTest::addColumn<QStringList>("absent"); // prefixes
        const QString end = QStringLiteral("🏁 AudioProcessingViewModel.transcribeAudioInSegments 结束");
        const QString superseded = QStringLiteral("❌ 音频提取完成时检测到新任务，中断当前任务");
        // The success line is listed twice because two equal lines are expected in the log; the
        // search in runLogLines() moves on after each match, so one line cannot serve for both.
        QTest::newRow("extracted") << QStringLiteral("extracted")
                                   << QStringList{QStringLiteral("✅ 音频提取成功: @"),
                                                  QStringLiteral("✅ 音频提取成功: @"),
                                                  QStringLiteral("✅ 音频文件存在: @"),
                                                  end + QStringLiteral("，结果: success")}
                                   << QStringList{superseded};
        // The extraction still succeeds, but its result reaches a run that is no longer current:
        // the success lines appear, then the line about the newer task, and neither the file check
        // nor the closing line follows.
        QTest::newRow("operation cancelled while extracting")
            << QStringLiteral("superseded")
            << QStringList{QStringLiteral("✅ 音频提取成功: @"), QStringLiteral("✅ 音频提取成功: @"), superseded}
            << QStringList{end, QStringLiteral("✅ 音频文件存在")};
        QTest::newRow("extraction failed") << QStringLiteral("failed") << QStringList{QStringLiteral("❌ 音频提取失败")}
                                           << QStringList{end, superseded};
        // A run refused for its title writes its opening line but not the closing one.
        QTest::newRow("empty title") << QStringLiteral(
            "untitled") << QStringList{QStringLiteral("🎵 [AudioProcessingViewModel] transcribeAudioInSegments 开始")}
                                     << QStringList{end};
    }

    void runLogLines()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, inOrder);
        QFETCH(QStringList, absent);
        m_extraction->wavToGive = m_wav150;
        m_extraction->hold = scenario == QStringLiteral("superseded");
        if (scenario == QStringLiteral("failed"))
            m_extraction->failure = AudioExtractionError::of(AudioExtractionError::Kind::audioTrackNotFound);
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 1); };
        VideoItem v = video(QString());
        if (scenario == QStringLiteral("untitled"))
            v.title.clear();

        // Capturing begins after the setup, so that only the run's own lines are searched.
        LogCapture capture;
        auto run = m_vm->transcribeAudioInSegments(v, {});
        // The cancel has to fall between the start and the end of the extraction. Waiting for
        // holding() ensures the start, and release() comes only after the cancel.
        if (m_extraction->hold) {
            QTRY_VERIFY(m_extraction->holding());
            m_vm->cancelCurrentOperation();
            m_extraction->release();
        }
        waitRun(run);
        const QStringList lines = capture.finish();

        qsizetype at = 0;
        for (const QString &wanted : inOrder) {
            const QString line = QString(wanted).replace(QLatin1Char('@'), m_wav150);
            // Searches from just behind the previous match, which checks order as well as
            // presence; other lines may stand in between.
            at = lines.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing in order: ") + line));
            ++at;
        }
        for (const QString &prefix : absent) {
            for (const QString &line : lines)
                QVERIFY2(!line.startsWith(prefix), qPrintable(line));
        }
    }

    void audioLocation_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<int>("extractions");
        QTest::newRow("stored and there") << true << true << 0;
        // A stored URL is not enough: when its file is gone the audio is extracted again and the
        // run goes on with the new file.
        QTest::newRow("stored but deleted from the cache") << true << false << 1;
        QTest::newRow("never extracted") << false << false << 1;
    }

    void audioLocation()
    {
        QFETCH(bool, stored);
        QFETCH(bool, fileThere);
        QFETCH(int, extractions);
        // 30 * 16000 samples are 30 s, a single piece. The segment count, 1 against 3, thus tells
        // which of the two files was really transcribed.
        const QString fresh = m_dir.filePath(QStringLiteral("fresh.wav"));
        QVERIFY(kvtest::writeRampWav(fresh, 30 * 16000));
        m_extraction->wavToGive = fresh;
        const QString storedPath = fileThere ? m_wav150 : m_dir.filePath(QStringLiteral("purged.wav"));
        const VideoItem v = video(stored ? storedPath : QString());
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 1); };

        const RunOutcome outcome = waitOutcome(m_vm->transcribeAudioInSegments(v, {}));
        const std::optional<Transcript> &transcript = outcome.transcript;
        QVERIFY(transcript);
        QCOMPARE(m_extraction->calls, extractions);
        // The outcome carries the video as the run leaves it, with the audio it used.
        QCOMPARE(outcome.video.id, v.id);
        QCOMPARE(outcome.video.audioFileURL, std::optional(QUrl::fromLocalFile(extractions ? fresh : storedPath)));
        QCOMPARE(transcript->segments.size(), extractions ? 1 : 3);
        // The view model offers an updated video only after a new extraction; with the stored file
        // still in place there is nothing to take over.
        if (extractions) {
            QVERIFY(m_vm->updatedVideoItem());
            QCOMPARE(m_vm->updatedVideoItem()->id, v.id);
            QCOMPARE(m_vm->updatedVideoItem()->audioFileURL, std::optional<QUrl>(QUrl::fromLocalFile(fresh)));
            QCOMPARE(m_vm->updatedVideoItem()->audioExtractionStatus, AudioExtractionStatus::completed);
        } else {
            QVERIFY(!m_vm->updatedVideoItem());
        }
    }

    // The job on its own: started() before any work, its outcome announced once by finished()
    // before its future ends, and the job gone afterwards. A job without a title never starts.
    void jobEndsOnceAndGoesAway()
    {
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 1); };
        RecognizerTurn turn;
        const VideoItem v = video(m_wav150);
        // Created with new and never deleted here, because the job deletes itself after its end.
        // The QPointer notices this, and the future is fetched before start() so that the outcome
        // does not depend on the job still existing.
        auto *job = new TranscriptionJob({*m_extraction, *m_recognizer, *m_segmentation}, turn, v, {}, 10);
        const QPointer<TranscriptionJob> alive(job);
        QSignalSpy started(job, &TranscriptionJob::started);
        QSignalSpy finished(job, &TranscriptionJob::finished);
        const QFuture<RunOutcome> future = job->outcome();
        bool announcedBeforeTheFuture = false;
        connect(job, &TranscriptionJob::finished, this, [&] { announcedBeforeTheFuture = !future.isFinished(); });
        job->start();
        // Checked without a turn of the event loop: started() is emitted within start().
        QCOMPARE(started.count(), 1);
        const RunOutcome outcome = waitOutcome(future);
        QCOMPARE(outcome.kind, RunOutcome::Kind::finished);
        QCOMPARE(outcome.transcript->segments.size(), 3);
        QCOMPARE(outcome.video.id, v.id);
        QCOMPARE(finished.count(), 1);
        QVERIFY(announcedBeforeTheFuture);
        // The deletion may come some event loop turns after the future has ended, so it is waited
        // for.
        QTRY_VERIFY(!alive);
        QCOMPARE(workEntries(), QStringList());

        VideoItem untitled = v;
        untitled.title.clear();
        auto *refused = new TranscriptionJob({*m_extraction, *m_recognizer, *m_segmentation}, turn, untitled, {}, 10);
        QSignalSpy refusedStarted(refused, &TranscriptionJob::started);
        QSignalSpy errors(refused, &TranscriptionJob::errorRaised);
        const QFuture<RunOutcome> refusal = refused->outcome();
        refused->start();
        // A refusal is complete when start() returns; it raises one error and never emits
        // started().
        QVERIFY(refusal.isFinished());
        QCOMPARE(refusal.result().kind, RunOutcome::Kind::refused);
        QCOMPARE(refusedStarted.count(), 0);
        QCOMPARE(errors.count(), 1);
        // Still the three calls of the first job, so the refused one did not reach the recognizer.
        QCOMPARE(m_recognizer->calls.size(), 3);
    }

    // cancel() stops the job's own call in the recognizer and ends it quietly: no retry, no
    // report after the cancel, its pieces deleted.
    void cancelledJobStopsItsRecognizerCall()
    {
        // Index 1 is the second piece, so the job is cancelled with one piece done and one call
        // open.
        m_recognizer->holdPiece = 1;
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 1); };
        RecognizerTurn turn;
        auto *job =
            new TranscriptionJob({*m_extraction, *m_recognizer, *m_segmentation}, turn, video(m_wav150), {}, 10);
        const QFuture<RunOutcome> future = job->outcome();
        job->start();
        QTRY_VERIFY(m_recognizer->holding());
        // Connected only once the second call is open, so the reports about the first piece are
        // not counted and each later one counts as an error.
        int reportsAfterCancel = 0;
        for (const auto signal : {&TranscriptionJob::messageChanged, &TranscriptionJob::errorRaised})
            connect(job, signal, this, [&] { ++reportsAfterCancel; });
        connect(job, &TranscriptionJob::segmentsCollected, this, [&] { ++reportsAfterCancel; });
        job->cancel();
        const RunOutcome outcome = waitOutcome(future);
        QCOMPARE(outcome.kind, RunOutcome::Kind::superseded);
        QVERIFY(!outcome.transcript);
        QCOMPARE(m_recognizer->cancels, 1);
        QVERIFY(kvtest::waitPastTimerOf(10)); // a retry would come after 10 ms
        QCOMPARE(m_recognizer->calls, (QStringList{"0/1", "1/1"}));
        QCOMPARE(reportsAfterCancel, 0);
        QTRY_COMPARE(workEntries(), QStringList());
    }

    // A second run while the first waits for piece 2 stops that call, and the first run
    // gives none without a retry; the recognizer never serves two calls at once.
    void secondRunTakesOver()
    {
        m_recognizer->holdPiece = 1;
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 1); };
        auto first = m_vm->transcribeAudioInSegments(video(m_wav150), {});
        QTRY_VERIFY(m_recognizer->holding());
        auto second = m_vm->transcribeAudioInSegments(video(m_wav150), {});
        QVERIFY(!waitRun(first));
        const std::optional<Transcript> transcript = waitRun(second);
        QVERIFY(transcript);
        QCOMPARE(transcript->segments.size(), 3);
        QCOMPARE(m_recognizer->cancels, 1);
        QCOMPARE(m_recognizer->maxInFlight, 1);
        // The double numbers attempts per piece over both runs, so "0/2" and "1/2" are the second
        // run's first calls and not retries. The second run starts again at piece 0 and takes
        // nothing over from the first.
        QCOMPARE(m_recognizer->calls, (QStringList{"0/1", "1/1", "0/2", "1/2", "2/1"}));
        QVERIFY(!m_vm->showError());
        QTRY_COMPARE(workEntries(), QStringList());
    }

    // Three runs on one turn while the first's recognizer is slow to stop: the second, which
    // waited for the turn and was then taken over by the third, still ends with its outcome and
    // deletes its pieces; the third transcribes once the first's call has ended.
    void everyRunWaitingForTheRecognizerEnds()
    {
        m_recognizer->holdPiece = 1;
        // A cancelled call does not end at once but only when the test calls stopHeld(), which
        // leaves the turn occupied while the other two jobs are started.
        m_recognizer->slowToStop = true;
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 1); };
        RecognizerTurn turn;
        QList<TranscriptionJob *> jobs;
        QList<QFuture<RunOutcome>> outcomes;
        const auto startRun = [&] {
            if (!jobs.isEmpty())
                jobs.last()->cancel(); // as the view model does when a newer run starts
            auto *job =
                new TranscriptionJob({*m_extraction, *m_recognizer, *m_segmentation}, turn, video(m_wav150), {}, 10);
            QSignalSpy cut(job, &TranscriptionJob::piecesCut);
            jobs << job;
            outcomes << job->outcome();
            job->start();
            // The signal may already have come during start(), in which case wait() would find
            // nothing new and return false; the count covers that case.
            return cut.wait(20000) || cut.count() == 1;
        };
        QVERIFY(startRun());
        QTRY_VERIFY(m_recognizer->holding());
        QVERIFY(startRun()); // now waits for the first's call to end
        QVERIFY(startRun()); // takes over from the second, which waits too
        // With three jobs started there are still only the first one's calls: a cancelled job
        // keeps the turn until its call has really ended.
        QCOMPARE(m_recognizer->calls, (QStringList{"0/1", "1/1"}));

        m_recognizer->stopHeld();
        // The second job never got to the recognizer, yet its future must end too; a waiting job
        // that was simply dropped would leave its caller waiting forever.
        for (const QFuture<RunOutcome> &outcome : std::as_const(outcomes))
            QVERIFY(QTest::qWaitFor([&] { return outcome.isFinished(); }, 20000));
        QCOMPARE(outcomes.at(0).result().kind, RunOutcome::Kind::superseded);
        QCOMPARE(outcomes.at(1).result().kind, RunOutcome::Kind::superseded);
        QCOMPARE(outcomes.at(2).result().kind, RunOutcome::Kind::finished);
        QCOMPARE(outcomes.at(2).result().transcript->segments.size(), 3);
        QCOMPARE(m_recognizer->maxInFlight, 1);
        QTRY_COMPARE(workEntries(), QStringList());
    }

    void switchOfVideo_data()
    {
        QTest::addColumn<bool>("duringExtraction");
        QTest::newRow("during extraction") << true;
        QTest::newRow("during piece 2") << false;
    }

    // A switch ends the run quietly: no error, no retry, no pieces left, the cancel's state.
    void switchOfVideo()
    {
        QFETCH(bool, duringExtraction);
        m_extraction->wavToGive = m_wav150;
        m_extraction->hold = duringExtraction;
        // An index of -1 matches no piece, so only one of the two doubles holds the run in each
        // row.
        m_recognizer->holdPiece = duringExtraction ? -1 : 1;
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 3); };
        auto run = m_vm->transcribeAudioInSegments(video(QString()), {});
        QTRY_VERIFY(duringExtraction ? m_extraction->holding() : m_recognizer->holding());
        switchVideo(*m_vm);
        QVERIFY(!waitRun(run));
        QVERIFY(kvtest::waitPastTimerOf(10)); // a retry would come after 10 ms
        QVERIFY2(!m_vm->showError(), qPrintable(m_vm->errorMessageText()));
        // In the first row the recognizer is never called; in the second the stopped call for
        // piece 1 is not repeated.
        QCOMPARE(m_recognizer->calls, duringExtraction ? QStringList() : (QStringList{"0/1", "1/1"}));
        QVERIFY(!m_vm->showError());
        QVERIFY(m_vm->errorMessageText().isEmpty());
        QCOMPARE(m_vm->transcriptionMessage(), QStringLiteral("已取消"));
        QVERIFY(!m_vm->isProcessing() && !m_vm->isTranscribing() && !m_vm->isExtractingAudio());
        QVERIFY(!clockTicks());
        // In the second row three segments and a new audio file had already been collected, and
        // the switch must drop both, or they would appear under the next video.
        QVERIFY(m_vm->transcriptSegments().isEmpty());
        QVERIFY(!m_vm->updatedVideoItem());
        QTRY_COMPARE(workEntries(), QStringList());
    }

    // Only the recognizer was stopped (no switch of video): the run still ends, idle and quiet.
    void stoppedRecognizerEndsTheRun()
    {
        m_recognizer->holdPiece = 1;
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 1); };
        auto run = m_vm->transcribeAudioInSegments(video(m_wav150), {});
        QTRY_VERIFY(m_recognizer->holding());
        m_vm->cancelTranscription();
        QVERIFY(!waitRun(run));
        // The stopped call ends without a result but must not be treated as a failed attempt: a
        // "1/2" here would be a retry.
        QCOMPARE(m_recognizer->calls, (QStringList{"0/1", "1/1"}));
        QVERIFY(!m_vm->isProcessing() && !m_vm->isTranscribing());
        QVERIFY(!m_vm->currentTaskId());
        QVERIFY(!clockTicks());
        QVERIFY(!m_vm->showError());
        QCOMPARE(m_vm->transcriptionMessage(), QStringLiteral("已取消"));
        QCOMPARE(workEntries(), QStringList());
    }

    // The clean-up 2 s after run A must not stop run B's clock or hide its error.
    void delayedCleanUpOfARunLeavesTheNextRunAlone()
    {
        // Replaces the view model from init() by one whose clean-up comes after 100 ms, before any
        // run has been started on the old one.
        m_vm = makeJob({20, 10, 100});
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 1); };
        QVERIFY(waitRun(m_vm->transcribeAudioInSegments(video(m_wav150), {})));
        // Set only after the first run has ended, so that just the second is held, in its first
        // piece, while the first one's clean-up falls due.
        m_recognizer->holdPiece = 0;
        auto second = m_vm->transcribeAudioInSegments(video(m_wav150), {});
        QTRY_VERIFY(m_recognizer->holding());
        // An error shown while the second run goes on: a run refused for its empty title.
        VideoItem untitled = video(m_wav150);
        untitled.title.clear();
        // The result can be read at once because a refusal ends within the call. It also puts up
        // the error that the first run's clean-up must leave standing.
        QCOMPARE(m_vm->transcribeAudioInSegments(untitled, {}).result().kind, RunOutcome::Kind::refused);
        QVERIFY(kvtest::waitPastTimerOf(100)); // the first run's clean-up has come
        // Ticks after that moment show that the second run's clock was not stopped; the long limit
        // only matters on a slow machine.
        QVERIFY(clockTicks(5000));
        QVERIFY(m_vm->showError());
        QCOMPARE(m_vm->transcriptionMessage(), QStringLiteral("转录第 1/3 段..."));
        m_recognizer->release();
        QVERIFY(waitRun(second));
        // Its own clean-up does come.
        QTRY_VERIFY(!m_vm->showError());
        QTRY_COMPARE(m_vm->transcriptionMessage(), QString());
    }

    void emptyTitleLeavesARunningRunAlone()
    {
        m_recognizer->holdPiece = 0;
        m_recognizer->outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 1); };
        auto running = m_vm->transcribeAudioInSegments(video(m_wav150), {});
        QTRY_VERIFY(m_recognizer->holding());
        // Kept to show that a refused start neither replaces nor clears the task of the run in
        // progress.
        const std::optional<QString> task = m_vm->currentTaskId();
        VideoItem untitled = video(m_wav150);
        untitled.title.clear();
        auto refused = m_vm->transcribeAudioInSegments(untitled, {});
        QVERIFY(refused.isFinished());
        QCOMPARE(refused.result().kind, RunOutcome::Kind::refused);
        QVERIFY(!refused.result().transcript);
        QCOMPARE(m_vm->currentTaskId(), task);
        QVERIFY(m_vm->showError());
        QCOMPARE(m_vm->errorMessageText(), systemText("error.video_title_empty"));
        m_recognizer->release();
        // The first run, held in its first piece all the while, still delivers its transcript.
        QVERIFY(waitRun(running));
    }

    void elapsedTimeAndDuration()
    {
        // What QML reads (a number and whether it holds) agrees with the optional values.
        const auto published = [this] {
            const auto elapsed = m_vm->currentTranscriptionElapsedTime();
            const auto duration = m_vm->transcriptionDuration();
            QCOMPARE(m_vm->property("hasCurrentTranscriptionElapsedTime").toBool(), elapsed.has_value());
            QCOMPARE(m_vm->property("currentTranscriptionElapsedTime").toDouble(), elapsed.value_or(0));
            QCOMPARE(m_vm->property("hasTranscriptionDuration").toBool(), duration.has_value());
            QCOMPARE(m_vm->property("transcriptionDuration").toDouble(), duration.value_or(0));
        };
        QVERIFY(!m_vm->currentTranscriptionElapsedTime());
        QCOMPARE(m_vm->formattedTranscriptionDuration(), QString());
        published();
        m_recognizer->holdPiece = 0;
        auto run = m_vm->transcribeAudioInSegments(video(m_wav150), {});
        QTRY_VERIFY(m_recognizer->holding());
        QSignalSpy ticks(m_vm.get(), &AudioProcessingViewModel::currentTimerTimeChanged);
        QVERIFY(ticks.wait(30000));
        // Elapsed time and duration take turns: during the run only the first has a value, after
        // it only the second.
        QVERIFY(m_vm->currentTranscriptionElapsedTime());
        QCOMPARE(m_vm->formattedTranscriptionDuration(), QString());
        published();
        m_recognizer->release();
        QVERIFY(waitRun(run));
        QVERIFY(!m_vm->currentTranscriptionElapsedTime());
        published();
        QVERIFY(m_vm->property("hasTranscriptionDuration").toBool());
        QVERIFY(m_vm->formattedTranscriptionDuration().endsWith(QStringLiteral("秒")));
        // A cancel after the end keeps the end time; a reset clears both times.
        const auto end = m_vm->transcriptionEndTime();
        m_vm->cancelCurrentOperation();
        QCOMPARE(m_vm->transcriptionEndTime(), end);
        m_vm->resetForNewVideo();
        // Waited for because the reset need not show at once. Both times must go, or the next
        // video would start with the duration of this one.
        QTRY_VERIFY(!m_vm->transcriptionEndTime());
        QVERIFY(!m_vm->transcriptionStartTime());
        QCOMPARE(m_vm->formattedTranscriptionDuration(), QString());
        published();
    }
};

// Runs without a GUI, on a QCoreApplication, which supplies the event loop that the waits and
// timers need. The include below is required because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestAudioProcessing)
#include "tst_audio_processing.moc"
