#include "Fifo.h"
#include "MediaFixtures.h"
#include "FileSizeLimit.h"
#include "LogCapture.h"
#include "QueueRoundTrip.h"

#include "media/AVAudioExtractionService.h"
#include "media/MediaProbe.h"
#include "media/WavFile.h"
#include "media/WorkFileCleanup.h"
#include "model/TextTable.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QTranslator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <csignal>
#include <sys/stat.h>

using namespace kv;
using Kind = AudioExtractionError::Kind;

Q_DECLARE_METATYPE(kv::AudioExtractionError::Kind)

namespace {

AudioExtractionResult wait(QFuture<AudioExtractionResult> future)
{
    return kvtest::waitFor(std::move(future),
                           AudioExtractionResult(AudioExtractionError::extractionFailed(QStringLiteral("timed out"))));
}

} // namespace

class TestExtraction : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fixtures;
    QString m_video; // 3 s, stereo 44.1 kHz AAC
    QString m_reference; // the ffmpeg tool's 16 kHz mono PCM of it
    QString m_noAudio;
    QString m_empty;

    // 120 s of sound whose index, at the front, is read when the file is opened (as cameras
    // and streaming exports write it); empty on failure.
    static QString makeIndexedVideo(const QString &path)
    {
        const bool made = kvtest::runFfmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc=size=160x120:rate=2:duration=120"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100:duration=120"),
             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
             QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-c:a"), QStringLiteral("aac"),
             QStringLiteral("-movflags"), QStringLiteral("+faststart"), path});
        return made ? path : QString();
    }

    // The PCM our extraction makes of `input`, in a work folder of its own; empty, with the
    // test marked failed, when the extraction fails.
    static QByteArray extractedPcm(const QString &input)
    {
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        const AudioExtractionResult result = wait(service.extractAudio(input, nullptr, nullptr));
        if (!result.ok()) {
            QTest::qFail(qPrintable(result.error().description()), __FILE__, __LINE__);
            return {};
        }
        return kvtest::pcmOf(result.value());
    }

private slots:
    void initTestCase()
    {
        // The pipe-fed cases write after a cancel may have closed the reading end: that
        // write must fail, not end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        QVERIFY(m_fixtures.isValid());
        m_video = kvtest::makeVideoWithAudio(m_fixtures.path(), 3);
        QVERIFY(!m_video.isEmpty());
        m_reference = kvtest::makeReferenceWav(m_video, m_fixtures.filePath(QStringLiteral("reference.wav")));
        QVERIFY(!m_reference.isEmpty());
        m_noAudio = kvtest::makeVideoWithoutAudio(m_fixtures.path());
        QVERIFY(!m_noAudio.isEmpty());
        m_empty = m_fixtures.filePath(QStringLiteral("empty.mp4"));
        QFile empty(m_empty);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }

    void extractsStereoAacToTheReferencePcm()
    {
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        const AudioExtractionResult result = wait(service.extractAudio(m_video, nullptr, nullptr));
        QVERIFY2(result.ok(), result.ok() ? "" : qPrintable(result.error().description()));

        const QString path = result.value();
        QVERIFY(QRegularExpression(QStringLiteral("^audio_[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.wav$"))
                    .match(QFileInfo(path).fileName())
                    .hasMatch());
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(work.path()).absoluteFilePath());
        QCOMPARE(kvtest::entriesIn(work.path()).size(), 1);

        const QByteArray pcm = kvtest::pcmOf(path);
        const QByteArray reference = kvtest::pcmOf(m_reference);
        QVERIFY(qAbs(pcm.size() / 2 - 3 * 16000) < 1600);
        QCOMPARE(pcm.size(), reference.size());
        QVERIFY(pcm == reference);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), 44 + pcm.size());
        QCOMPARE(file.read(44), wav::header(quint32(pcm.size())));
    }

    void reportsProgressFromInitialisationToCompletion()
    {
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        QList<AudioExtractionProgress> reports;
        const AudioExtractionResult result =
            wait(service.extractAudio(m_video, nullptr, [&](const AudioExtractionProgress &p) { reports.append(p); }));
        QVERIFY(result.ok());
        QVERIFY(reports.size() >= 2);

        QCOMPARE(reports.first().progress, 0.0);
        QCOMPARE(reports.first().message, QStringLiteral("初始化中..."));
        QVERIFY(!reports.first().estimatedTimeRemaining);
        QCOMPARE(reports.last().progress, 1.0);
        QCOMPARE(reports.last().estimatedTimeRemaining, std::optional<double>(0.0));
        QCOMPARE(reports.last().message, QStringLiteral("音频导出完成"));

        const QRegularExpression exporting(QStringLiteral("^正在导出音频\\.\\.\\. (\\d+)%$"));
        double previous = 0;
        for (qsizetype i = 1; i + 1 < reports.size(); ++i) {
            const auto match = exporting.match(reports.at(i).message);
            QVERIFY2(match.hasMatch(), qPrintable(reports.at(i).message));
            QCOMPARE(match.captured(1).toInt(), int(reports.at(i).progress * 100));
            QVERIFY(reports.at(i).progress >= previous);
            previous = reports.at(i).progress;
        }
    }

    // Sample n of the WAV is time n/16000 of the video, whatever the track's timing.
    void samplesArePlacedByTheirTimestamps_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<double>("firstSound"); // seconds
        QTest::addColumn<double>("silence"); // seconds of the longest quiet stretch
        QTest::newRow("audio track starting 3 s in")
            << kvtest::makeVideoWithLateAudio(m_fixtures.path(), 6, 3) << 3.0 << 3.0;
        QTest::newRow("3 s gap after 2 s of sound")
            << kvtest::makeAudioWithGap(m_fixtures.path(), 2, 3, 2) << 0.0 << 3.0;
    }

    void samplesArePlacedByTheirTimestamps()
    {
        QFETCH(QString, input);
        QFETCH(double, firstSound);
        QFETCH(double, silence);
        QVERIFY(!input.isEmpty());
        const double totalSeconds = probeMedia(input).duration; // the container's length
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        const AudioExtractionResult result = wait(service.extractAudio(input, nullptr, nullptr));
        QVERIFY2(result.ok(), result.ok() ? "" : qPrintable(result.error().description()));
        const QByteArray pcm = kvtest::pcmOf(result.value());
        const double tolerance = 0.03 * 16000;
        QVERIFY2(std::abs(kvtest::firstLoudSample(pcm) - firstSound * 16000) < tolerance,
                 qPrintable(QString::number(kvtest::firstLoudSample(pcm))));
        QVERIFY2(std::abs(pcm.size() / 2 - totalSeconds * 16000) < tolerance,
                 qPrintable(QString::number(pcm.size() / 2)));
        QVERIFY2(std::abs(kvtest::longestQuietRun(pcm) - silence * 16000) < tolerance,
                 qPrintable(QString::number(kvtest::longestQuietRun(pcm))));
    }

    // Two recordings joined into one transport stream play on where the first ends, as the
    // ffmpeg tool plays them: the second is not lost and a jump does not become silence.
    void joinedTransportStreamsPlayContinuously_data()
    {
        QTest::addColumn<double>("secondOffset");
        QTest::newRow("timestamps restart") << 0.0;
        QTest::newRow("timestamps jump an hour ahead") << 3600.0;
    }

    void joinedTransportStreamsPlayContinuously()
    {
        QFETCH(double, secondOffset);
        QTemporaryDir dir;
        const QString input = kvtest::makeJoinedTransportStream(dir.path(), 5, secondOffset);
        QVERIFY(!input.isEmpty());
        const QString reference = kvtest::makeReferenceWav(input, dir.filePath(QStringLiteral("reference.wav")));
        QVERIFY(!reference.isEmpty());
        const QByteArray pcm = extractedPcm(input);
        if (QTest::currentTestFailed())
            return;
        const qint64 samples = pcm.size() / 2;
        QVERIFY2(std::abs(samples - 10 * 16000) < 16000 / 5, qPrintable(QString::number(samples)));
        QVERIFY2(std::abs(samples - kvtest::pcmOf(reference).size() / 2) < 16000 / 10,
                 qPrintable(QString::number(samples)));
        const double first = kvtest::toneFrequency(pcm, 1 * 16000, 3 * 16000);
        const double second = kvtest::toneFrequency(pcm, 6 * 16000, 3 * 16000);
        QVERIFY2(std::abs(first - 440) < 10, qPrintable(QString::number(first)));
        QVERIFY2(std::abs(second - 880) < 10, qPrintable(QString::number(second)));
        QVERIFY2(kvtest::longestQuietRun(pcm) < 16000 / 5, qPrintable(QString::number(kvtest::longestQuietRun(pcm))));
    }

    // Where a stream's timestamps overlap what is already placed (parts joined with their
    // encoder priming), the overlap is dropped once it passes 0.1 s, so every part still
    // plays at its own time; the ffmpeg command plays the overlaps and drifts late.
    void overlappingSamplesAreDroppedToKeepTime()
    {
        QTemporaryDir dir;
        const int parts = 12;
        const QString input = kvtest::makeJoinedAacParts(dir.path(), parts);
        QVERIFY(!input.isEmpty());
        const QString reference = kvtest::makeReferenceWav(input, dir.filePath(QStringLiteral("reference.wav")));
        QVERIFY(!reference.isEmpty());
        const qint64 theirs = kvtest::pcmOf(reference).size() / 2;
        QVERIFY2(theirs > (parts + 0.2) * 16000, qPrintable(QString::number(theirs))); // the overlaps are there
        const QByteArray pcm = extractedPcm(input);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(std::abs(pcm.size() / 2 - parts * 16000) < 16000 / 10, qPrintable(QString::number(pcm.size() / 2)));
        for (int k = 0; k < parts; ++k) {
            const double frequency = kvtest::toneFrequency(pcm, qint64((k + 0.12) * 16000), qint64(0.76 * 16000));
            QVERIFY2(std::abs(frequency - (k % 2 ? 880 : 440)) < 10,
                     qPrintable(QStringLiteral("part %1: %2 Hz").arg(k).arg(frequency)));
        }
    }

    // A video whose sound stops before its picture is complete, not cut short.
    void audioEndingBeforeTheVideoIsComplete_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("mp4") << QStringLiteral("mp4");
        QTest::newRow("matroska (no per-track length)") << QStringLiteral("mkv");
    }

    void audioEndingBeforeTheVideoIsComplete()
    {
        QFETCH(QString, extension);
        QTemporaryDir dir;
        const QString input = kvtest::makeVideoWithShortAudio(dir.path(), 20, 5, extension);
        QVERIFY(!input.isEmpty());
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        const AudioExtractionResult result = wait(service.extractAudio(input, nullptr, nullptr));
        QVERIFY2(result.ok(), result.ok() ? "" : qPrintable(result.error().description()));
        QVERIFY(std::abs(kvtest::pcmOf(result.value()).size() / 2 - 5 * 16000) < 16000 / 10);
    }

    // The index at the front (as cameras and streaming exports write it) declares 120 s; only
    // the first 40 % of the data is there, before or from just after the file was opened.
    void videoCutShortIsAFailedExtraction_data()
    {
        QTest::addColumn<bool>("whileExtracting");
        QTest::newRow("cut short before") << false;
        QTest::newRow("cut short while extracting") << true;
    }

    void videoCutShortIsAFailedExtraction()
    {
        QFETCH(bool, whileExtracting);
        QTemporaryDir dir;
        const QString input = makeIndexedVideo(dir.filePath(QStringLiteral("long.mp4")));
        QVERIFY(!input.isEmpty());
        const qint64 kept = QFileInfo(input).size() * 2 / 5;
        if (!whileExtracting)
            QVERIFY(QFile::resize(input, kept));
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        bool cut = false;
        const AudioExtractionResult result =
            wait(service.extractAudio(input, nullptr, [&](const AudioExtractionProgress &p) {
                // The first report comes after the file was opened and before any audio is read.
                if (whileExtracting && p.message == QStringLiteral("初始化中..."))
                    cut = QFile::resize(input, kept);
            }));
        QCOMPARE(cut, whileExtracting);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::extractionFailed);
        QVERIFY2(result.error().message.contains(QStringLiteral("120.0")), qPrintable(result.error().message));
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^the audio stops at \\d+\\.\\d s of 120\\.0 s: the file is incomplete"))
                     .match(result.error().message)
                     .hasMatch(),
                 qPrintable(result.error().message));
        QCOMPARE(kvtest::entriesIn(work.path()), QStringList());
    }

    // Written over while it is read: whatever FFmpeg makes of the new bytes (an error of its
    // own, or packets it skips), the user is told the file changed, and no WAV is handed out.
    void videoChangedWhileReadIsAFailedExtraction_data()
    {
        QTest::addColumn<qint64>("extraBytes");
        QTest::newRow("random bytes of the same size") << qint64(0);
        QTest::newRow("random bytes, more of them") << qint64(1 << 20);
    }

    void videoChangedWhileReadIsAFailedExtraction()
    {
        QFETCH(qint64, extraBytes);
        QTemporaryDir dir;
        const QString input = makeIndexedVideo(dir.filePath(QStringLiteral("long.mp4")));
        QVERIFY(!input.isEmpty());
        const QDateTime written = QFileInfo(input).lastModified();
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        bool replaced = false;
        const AudioExtractionResult result =
            wait(service.extractAudio(input, nullptr, [&](const AudioExtractionProgress &p) {
                // The file is open and its index read; no audio has been decoded yet.
                if (p.message != QStringLiteral("初始化中..."))
                    return;
                QFile file(input);
                if (!file.open(QIODevice::ReadWrite))
                    return;
                const qint64 size = file.size() + extraBytes;
                QByteArray noise(size, Qt::Uninitialized);
                for (qsizetype i = 0; i < noise.size(); ++i)
                    noise[i] = char(QRandomGenerator::global()->generate());
                replaced = file.write(noise) == size
                    && file.flush()
                    // A coarse file clock could give the same time as before.
                    && file.setFileTime(written.addSecs(10), QFileDevice::FileModificationTime);
            }));
        QVERIFY(replaced);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::extractionFailed);
        QCOMPARE(result.error().message, QStringLiteral("the file was changed while it was being read"));
        QCOMPARE(kvtest::entriesIn(work.path()), QStringList());
    }

    // Packets the decoder rejects are skipped whatever its reason, as the ffmpeg command skips
    // them: about as much sound is kept as the command keeps, each sample still at its own time.
    void damagedPacketsAreSkipped()
    {
        QTemporaryDir dir;
        const QString reference = dir.filePath(QStringLiteral("reference.wav"));
        const QString invalidData = QStringLiteral("Invalid data found when processing input");
        // Bytes overwritten at random in one packet of ten. The seed is the first whose damage
        // the decoder also rejects with other errors than invalid data (a feature it lacks,
        // an error code of its own), which used to fail the whole extraction.
        QString input;
        QStringList rejections;
        for (quint32 seed = 1; seed <= 20 && input.isEmpty(); ++seed) {
            QRandomGenerator random(seed);
            const QString candidate = kvtest::makeDamagedAac(dir.path(), QStringLiteral("damaged_%1.m4a").arg(seed), 20,
                                                             [&](char *packet, qint64 size, qint64 i) {
                                                                 for (int k = 0; i % 10 == 5 && k < 8; ++k)
                                                                     packet[random.bounded(size)] =
                                                                         char(random.bounded(256));
                                                             });
            QVERIFY(!candidate.isEmpty());
            bool made = false;
            rejections = kvtest::referenceDecodeErrors(candidate, reference, &made);
            QVERIFY(made);
            if (std::any_of(rejections.cbegin(), rejections.cend(), [&](const QString &r) { return r != invalidData; }))
                input = candidate;
        }
        QVERIFY2(!input.isEmpty(), "no seed damages a packet in a way the decoder rejects other than as invalid data");

        const QByteArray pcm = extractedPcm(input);
        if (QTest::currentTestFailed())
            return;
        const double theirs = kvtest::soundingSeconds(kvtest::pcmOf(reference));
        const double ours = kvtest::soundingSeconds(pcm);
        QVERIFY2(theirs > 15, qPrintable(QString::number(theirs)));
        QVERIFY2(ours > theirs - 0.2, qPrintable(QStringLiteral("ours %1 s, ffmpeg's %2 s").arg(ours).arg(theirs)));
        // Where packets are missing, the sound after them still starts at its own time.
        QVERIFY2(std::abs(pcm.size() / 2 - 20 * 16000) < 16000 / 5, qPrintable(QString::number(pcm.size() / 2)));
    }

    // A file whose every audio packet the decoder rejects has no sound to give: a failure
    // that says the file cannot be read, not an empty WAV handed out as a success.
    void audioOfWhichNoPacketDecodesIsUnreadable()
    {
        QTemporaryDir dir;
        const QString input =
            kvtest::makeDamagedAac(dir.path(), QStringLiteral("zeroed.m4a"), 5,
                                   [](char *packet, qint64 size, qint64) { std::fill_n(packet, size, 0); });
        QVERIFY(!input.isEmpty());
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        LogCapture capture;
        const AudioExtractionResult result = wait(service.extractAudio(input, nullptr, nullptr));
        const QStringList lines = capture.finish();
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::extractionFailed);
        QCOMPARE(result.error().message, QStringLiteral("the file cannot be read (it is damaged or not accessible)"));
        QVERIFY2(lines.contains(QStringLiteral(
                     "❌ [AudioExtractionService] 读取失败详情: Invalid data found when processing input")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(kvtest::entriesIn(work.path()), QStringList());
    }

    // What is not a readable video says so in the application's words; FFmpeg's text goes
    // to the log only.
    void unreadableFileNamesItsKind_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("convert");
        QTest::addColumn<QString>("logged");
        const QString notMedia = QStringLiteral("Invalid data found when processing input");
        QTest::newRow("zero-length file") << QByteArray() << false << QString();
        QTest::newRow("a text file") << QByteArray("these are notes, not a video\n") << false << notMedia;
        QTest::newRow("a text file, converted") << QByteArray("these are notes, not a video\n") << true << notMedia;
    }

    void unreadableFileNamesItsKind()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, convert);
        QFETCH(QString, logged);
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("lecture.mp4"));
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        LogCapture capture;
        const AudioExtractionResult result =
            wait(convert ? service.convertToWAV(input) : service.extractAudio(input, nullptr, nullptr));
        const QStringList lines = capture.finish();
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::extractionFailed);
        QCOMPARE(result.error().message, QStringLiteral("the file is not a video or audio file that can be read"));
        if (!logged.isEmpty())
            QVERIFY2(lines.contains(QStringLiteral("❌ [AudioExtractionService] 读取失败详情: ") + logged),
                     qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(kvtest::entriesIn(work.path()), QStringList());
    }

    // A disk that fills up while the WAV is written fails the extraction as a write failure,
    // after the first block went out, and leaves no partial file.
    void fullDiskIsAWriteFailure()
    {
        QTemporaryDir dir;
        const QString input = kvtest::makeVideoWithAudio(dir.path(), 25, QStringLiteral("long.mp4"));
        QVERIFY(!input.isEmpty());
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        std::optional<AudioExtractionResult> result;
        {
            // Room for the first 256 KB block of samples (8 s), not for the 800 KB of 25 s.
            const FileSizeLimit limit(300 * 1024);
            result = wait(service.extractAudio(input, nullptr, nullptr));
        }
        QVERIFY(!result->ok());
        QCOMPARE(result->error().kind(), Kind::extractionFailed);
        QVERIFY2(result->error().message.startsWith(QStringLiteral("写入音频失败：")),
                 qPrintable(result->error().message));
        QCOMPARE(kvtest::entriesIn(work.path()), QStringList());
    }

    // Reports reach the caller's context and stop once it is gone; the result still comes.
    void progressFollowsTheCallersContext()
    {
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        QThread other;
        other.start();
        auto context = std::make_unique<QObject>();
        QList<QThread *> threads;
        QFuture<AudioExtractionResult> future =
            service.extractAudio(m_video, context.get(),
                                 [&](const AudioExtractionProgress &) { threads.append(QThread::currentThread()); });
        const AudioExtractionResult result = wait(future);
        QVERIFY(result.ok());
        QTRY_VERIFY(!threads.isEmpty());
        for (QThread *t : threads)
            QCOMPARE(t, context->thread());

        QObject *gone = new QObject;
        gone->moveToThread(&other);
        // Reports handled before the context went are fine; none may come after it. Both the
        // deletion and the reports run on the other thread, so the flag needs no lock.
        bool deleted = false;
        int late = 0;
        future = service.extractAudio(m_video, gone, [&](const AudioExtractionProgress &) {
            if (deleted)
                ++late;
        });
        QMetaObject::invokeMethod(
            gone,
            [gone, &deleted] {
                delete gone;
                deleted = true;
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(wait(future).ok());
        // Reports posted before the end have been handled once a call through both threads' queues returns.
        QObject marker;
        marker.moveToThread(&other);
        QMetaObject::invokeMethod(
            &marker, [] {}, Qt::BlockingQueuedConnection);
        QVERIFY(kvtest::roundTripThroughQueue());
        other.quit();
        QVERIFY(other.wait());
        QCOMPARE(late, 0);
    }

    void failsClearlyAndLeavesNothing_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("missing file") << QStringLiteral("missing.mp4") << Kind::videoFileNotFound;
        QTest::newRow("video without audio") << QStringLiteral("no_audio.mp4") << Kind::audioTrackNotFound;
        QTest::newRow("zero-length file") << QStringLiteral("empty.mp4") << Kind::extractionFailed;
        QTest::newRow("a folder") << QString() << Kind::videoFileNotFound;
    }

    void failsClearlyAndLeavesNothing()
    {
        QFETCH(QString, video);
        QFETCH(Kind, kind);
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        int reports = 0;
        const AudioExtractionResult result =
            wait(service.extractAudio(m_fixtures.filePath(video), nullptr,
                                      [&](const AudioExtractionProgress &) { ++reports; }));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), kind);
        QVERIFY(!result.error().description().isEmpty());
        QCOMPARE(reports, 0);
        QCOMPARE(kvtest::entriesIn(work.path()), QStringList());
    }

    void unusableWorkFolderIsAFileManagerError()
    {
        AVAudioExtractionService service(m_empty + QStringLiteral("/work"));
        const AudioExtractionResult result = wait(service.extractAudio(m_video, nullptr, nullptr));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::fileManagerError);
    }

    void workFolderIsPrivate()
    {
        QTemporaryDir base;
        const QString work = base.filePath(QStringLiteral("cache/kelvarion/work"));
        AVAudioExtractionService service(work);
        QVERIFY(wait(service.extractAudio(m_video, nullptr, nullptr)).ok());
        QCOMPARE(std::filesystem::status(work.toStdString()).permissions(), std::filesystem::perms::owner_all);
    }

    void cancelDuringExportStopsAndRemovesThePartialFile()
    {
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        QList<AudioExtractionProgress> reports;
        const AudioExtractionResult result =
            wait(service.extractAudio(m_video, nullptr, [&](const AudioExtractionProgress &p) {
                reports.append(p);
                if (reports.size() == 1)
                    service.cancelExtraction();
            }));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::cancelledByUser);
        QCOMPARE(kvtest::entriesIn(work.path()), QStringList());
        QCOMPARE(reports.first().message, QStringLiteral("初始化中..."));
        for (const AudioExtractionProgress &p : reports)
            QVERIFY2(p.message != QStringLiteral("音频导出完成"), qPrintable(p.message));

        // The next extraction starts with fresh flags.
        QVERIFY(wait(service.extractAudio(m_video, nullptr, nullptr)).ok());
    }

    // The source is a pipe fed by the test, so the export is certainly still running when
    // the cancel arrives: it stops at the next packet and keeps no partial file.
    void cancelWhileDecodingStopsMidway()
    {
        QTemporaryDir work;
        const QString fifo = work.filePath(QStringLiteral("feed.wav"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QSemaphore cancelled;
        std::unique_ptr<QThread> feeder(QThread::create([&] {
            QFile feed(fifo);
            if (!feed.open(QIODevice::WriteOnly))
                return;
            // A header announcing 60 s, then the first 10 s; one more second once cancelled.
            feed.write(wav::header(60 * 32000));
            feed.write(QByteArray(10 * 32000, '\x01'));
            feed.flush();
            if (cancelled.tryAcquire(1, 30000))
                feed.write(QByteArray(32000, '\x01'));
        }));
        feeder->start();

        AVAudioExtractionService service(work.filePath(QStringLiteral("out")));
        QList<AudioExtractionProgress> reports;
        int exporting = 0;
        int removedWhileWriting = -1;
        const AudioExtractionResult result =
            wait(service.extractAudio(fifo, nullptr, [&](const AudioExtractionProgress &p) {
                reports.append(p);
                // The second poll comes 0.5 s after the first, while the decoder waits for data.
                if (p.message.startsWith(QStringLiteral("正在导出音频")) && ++exporting == 2) {
                    // Another instance starting now must leave the WAV being written alone.
                    removedWhileWriting = removeLeftoverWorkFiles(work.filePath(QStringLiteral("out")), {}, 0).total();
                    service.cancelExtraction();
                    cancelled.release();
                }
            }));
        QVERIFY(feeder->wait(10000));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::cancelledByUser);
        QCOMPARE(exporting, 2);
        QCOMPARE(removedWhileWriting, 0);
        QVERIFY(reports.last().message.startsWith(QStringLiteral("导出失败：")));
        QCOMPARE(kvtest::entriesIn(work.filePath(QStringLiteral("out"))), QStringList());
    }

    // The source is a pipe that gets its data only after the cancel, so the opening is
    // certainly still under way when the cancel arrives, however the threads are scheduled:
    // the extraction ends with the cancel, and the file opening later starts no export.
    void cancelWhileOpeningStopsIt()
    {
        QTemporaryDir work;
        const QString fifo = work.filePath(QStringLiteral("feed.wav"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QSemaphore cancelled;
        std::unique_ptr<QThread> feeder(QThread::create([&] {
            if (!cancelled.tryAcquire(1, 30000))
                return;
            QFile feed(fifo);
            if (!feed.open(QIODevice::WriteOnly))
                return;
            feed.write(wav::header(32000));
            feed.write(QByteArray(32000, '\x01'));
        }));
        feeder->start();

        AVAudioExtractionService service(work.filePath(QStringLiteral("out")), {.openBoundMs = 60000});
        QFuture<AudioExtractionResult> future = service.extractAudio(fifo, nullptr, nullptr);
        QVERIFY(QTest::qWaitFor([] { return kvtest::threadsWaitingInFifoOpen() > 0; }, 30000)); // in open()
        service.cancelExtraction();
        const AudioExtractionResult result = wait(future);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::cancelledByUser);
        cancelled.release();
        QVERIFY(feeder->wait(10000));
        LogCapture capture;
        QTRY_COMPARE(kvtest::threadsWaitingInFifoOpen(), 0);
        QTest::qWait(300); // the opened file's answer comes back, and is dropped
        QVERIFY(!capture.finish().contains(QStringLiteral("🔧 导出配置完成")));
        QCOMPARE(kvtest::entriesIn(work.filePath(QStringLiteral("out"))), QStringList());
    }

    // A file that never opens (a pipe nobody writes to, a share that went away) ends the
    // extraction once the bound has passed, saying why; its worker is left in open().
    void aFileThatNeverOpensEndsAtTheBound()
    {
        QTemporaryDir work;
        const QString fifo = work.filePath(QStringLiteral("mount-gone.mp4"));
        QVERIFY(kvtest::makeFifo(fifo));
        const auto release = qScopeGuard([&] { kvtest::releaseFifo(fifo); });
        AVAudioExtractionService service(work.filePath(QStringLiteral("out")), {.openBoundMs = 1000});
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("❌ [AudioExtractionService] 视频文件未能在 1 秒内打开: ")
                                        + fifo));
        const AudioExtractionResult result = wait(service.extractAudio(fifo, nullptr, nullptr));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::extractionFailed);
        QCOMPARE(result.error().message, systemText("error.extraction_open_timeout").arg(1));
        QCOMPARE(kvtest::threadsWaitingInFifoOpen(), 1);
        kvtest::releaseFifo(fifo);
        QTRY_COMPARE(kvtest::threadsWaitingInFifoOpen(), 0);
    }

    void convertToWavDecodesAnyMediaFile_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("video with audio")
            << QStringLiteral("with_audio.mp4") << true << Kind::extractionFailed << QString();
        QTest::newRow("missing input") << QStringLiteral("missing.m4a") << false << Kind::extractionFailed
                                       << QStringLiteral("输入音频文件不存在");
        QTest::newRow("no audio track") << QStringLiteral("no_audio.mp4") << false << Kind::audioTrackNotFound
                                        << QString();
    }

    void convertToWavDecodesAnyMediaFile()
    {
        QFETCH(QString, input);
        QFETCH(bool, succeeds);
        QFETCH(Kind, kind);
        QFETCH(QString, message);
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        const AudioExtractionResult result = wait(service.convertToWAV(m_fixtures.filePath(input)));
        QCOMPARE(result.ok(), succeeds);
        if (succeeds) {
            QVERIFY(kvtest::pcmOf(result.value()) == kvtest::pcmOf(m_reference));
            return;
        }
        QCOMPARE(result.error().kind(), kind);
        QCOMPARE(result.error().message, message);
        QCOMPARE(kvtest::entriesIn(work.path()), QStringList());
    }

    // A plain WAV header names no speaker positions, so the decoder's frames carry an
    // unspecified channel layout; the output must still match the ffmpeg tool's.
    void decodesAudioWithoutANamedChannelLayout_data()
    {
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QString>("rate");
        QTest::newRow("stereo 44.1 kHz") << QStringLiteral("2") << QStringLiteral("44100");
        QTest::newRow("mono 8 kHz") << QStringLiteral("1") << QStringLiteral("8000");
        QTest::newRow("mono 16 kHz") << QStringLiteral("1") << QStringLiteral("16000");
    }

    void decodesAudioWithoutANamedChannelLayout()
    {
        QFETCH(QString, channels);
        QFETCH(QString, rate);
        QTemporaryDir work;
        const QString input = work.filePath(QStringLiteral("plain.wav"));
        QVERIFY(kvtest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("sine=frequency=440:duration=3:sample_rate=") + rate,
                                   QStringLiteral("-ac"), channels, QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                                   input}));
        const QString reference = kvtest::makeReferenceWav(input, work.filePath(QStringLiteral("reference.wav")));
        QVERIFY(!reference.isEmpty());

        AVAudioExtractionService service(work.filePath(QStringLiteral("out")));
        const AudioExtractionResult result = wait(service.convertToWAV(input));
        QVERIFY2(result.ok(), result.ok() ? "" : qPrintable(result.error().description()));
        const QByteArray pcm = kvtest::pcmOf(result.value());
        QCOMPARE(pcm.size(), 3 * 16000 * 2);
        QVERIFY(pcm == kvtest::pcmOf(reference));
    }

    // Samples reach the file in large blocks; across block boundaries, and with frames larger
    // than a block, the PCM stays exactly the ffmpeg command's.
    void longAudioMatchesTheFfmpegCommandExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encoding");
        QTest::newRow("25 s of stereo 48 kHz AAC")
            << QStringLiteral("long.m4a")
            << QStringList{QStringLiteral("-ac"),   QStringLiteral("2"),    QStringLiteral("-ar"),
                           QStringLiteral("48000"), QStringLiteral("-c:a"), QStringLiteral("aac")};
        QTest::newRow("8 kHz FLAC in frames of 65 535 samples")
            << QStringLiteral("long.flac")
            << QStringList{QStringLiteral("-ar"),  QStringLiteral("8000"),        QStringLiteral("-c:a"),
                           QStringLiteral("flac"), QStringLiteral("-frame_size"), QStringLiteral("65535")};
    }

    void longAudioMatchesTheFfmpegCommandExactly()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encoding);
        QTemporaryDir dir;
        const QString input = dir.filePath(name);
        QVERIFY(kvtest::runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                              QStringLiteral("sine=frequency=440:sample_rate=44100:duration=25")}
                                  + encoding + QStringList{input}));
        const QString reference = kvtest::makeReferenceWav(input, dir.filePath(QStringLiteral("reference.wav")));
        QVERIFY(!reference.isEmpty());
        const QByteArray pcm = extractedPcm(input);
        if (QTest::currentTestFailed())
            return;
        const QByteArray theirs = kvtest::pcmOf(reference);
        QVERIFY2(std::abs(pcm.size() / 2 - 25 * 16000) < 16000 / 10, qPrintable(QString::number(pcm.size() / 2)));
        QCOMPARE(pcm.size(), theirs.size());
        QVERIFY(pcm == theirs);
    }

    // Whoever awaits a call must get an answer even when the service goes away first; a worker
    // blocked in opening its file (a FIFO nobody writes to, a mount that went away) does not
    // hold the service's end, which a quit waits for, and is left behind.
    void releasedServiceEndsItsCalls_data()
    {
        QTest::addColumn<bool>("convert");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("extraction") << false << false;
        QTest::newRow("conversion") << true << false;
        QTest::newRow("extraction of a file that never opens") << false << true;
        QTest::newRow("conversion of a file that never opens") << true << true;
    }

    void releasedServiceEndsItsCalls()
    {
        QFETCH(bool, convert);
        QFETCH(bool, blocked);
        QTemporaryDir work;
        const QString fifo = work.filePath(QStringLiteral("mount-gone.mp4"));
        QVERIFY(kvtest::makeFifo(fifo));
        const QString input = blocked ? fifo : m_video;
        auto service = std::make_unique<AVAudioExtractionService>(work.filePath(QStringLiteral("out")));
        const QFuture<AudioExtractionResult> future =
            convert ? service->convertToWAV(input) : service->extractAudio(input, nullptr, nullptr);
        if (blocked) {
            QVERIFY(QTest::qWaitFor([] { return kvtest::threadsWaitingInFifoOpen() > 0; }, 30000)); // in open()
            QTest::ignoreMessage(QtWarningMsg,
                                 "⚠️ [AudioExtractionService] 1 个音频任务仍未结束，不再等待");
        }
        service.reset();
        // The worker left in open() ends once this lets it go.
        kvtest::releaseFifo(fifo);
        QVERIFY(future.isFinished());
        QCOMPARE(future.resultCount(), 1);
        const AudioExtractionResult result = future.result();
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::extractionFailed);
        QCOMPARE(result.error().message, QStringLiteral("AudioExtractionService 已释放"));
    }

    void conversionStartedAfterACancelStops()
    {
        QTemporaryDir work;
        AVAudioExtractionService service(work.path());
        service.cancelExtraction();
        const AudioExtractionResult result = wait(service.convertToWAV(m_video));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::cancelledByUser);
        QCOMPARE(kvtest::entriesIn(work.path()), QStringList());
    }

    void remainingTimeEstimate_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("lastEstimated");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("expected"); // negative: no estimate
        QTest::newRow("nothing done") << 0.0 << 0.0 << 5.0 << -1.0;
        QTest::newRow("0.1 on a new service") << 0.1 << 0.0 << 1.0 << -1.0;
        QTest::newRow("0.2 on a new service") << 0.2 << 0.0 << 2.0 << -1.0;
        QTest::newRow("first estimate at 0.25") << 0.25 << 0.0 << 5.0 << 15.0;
        QTest::newRow("0.5 after an estimate at 0.3") << 0.5 << 0.3 << 5.0 << -1.0;
        QTest::newRow("0.55 after an estimate at 0.3") << 0.55 << 0.3 << 11.0 << 9.0;
        QTest::newRow("complete always estimates") << 1.0 << 0.9 << 10.0 << 0.0;
        QTest::newRow("never below zero") << 1.2 << 0.0 << 10.0 << 0.0;
    }

    void remainingTimeEstimate()
    {
        QFETCH(double, progress);
        QFETCH(double, lastEstimated);
        QFETCH(double, elapsed);
        QFETCH(double, expected);
        const std::optional<double> estimate =
            AVAudioExtractionService::estimateRemaining(progress, lastEstimated, elapsed);
        QCOMPARE(estimate.has_value(), expected >= 0);
        if (estimate)
            QCOMPARE(*estimate, expected);
    }

    void errorDescriptions_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("description");
        QTest::newRow("extraction failed") << Kind::extractionFailed << QStringLiteral("Audio extraction failed: x");
        QTest::newRow("file manager") << Kind::fileManagerError << QStringLiteral("File manager error: x");
        QTest::newRow("video missing") << Kind::videoFileNotFound << QStringLiteral("Video file not found");
        QTest::newRow("no audio track") << Kind::audioTrackNotFound << QStringLiteral("Audio track not found");
        QTest::newRow("cancelled") << Kind::cancelledByUser << QStringLiteral("Operation cancelled");
    }

    void errorDescriptions()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, description);
        QCOMPARE((AudioExtractionError{kind, QStringLiteral("x")}).description(), description);
    }

    // Choosing Chinese inside the application leaves these texts in the system's English.
    void errorTextsFollowTheSystemLanguage()
    {
        const AudioExtractionError error = AudioExtractionError::of(Kind::audioTrackNotFound);
        QCOMPARE(error.description(), QStringLiteral("Audio track not found"));
        QTranslator inApp;
        QVERIFY(inApp.load(QStringLiteral(":/i18n/media_zh_CN.qm")));
        QVERIFY(QCoreApplication::installTranslator(&inApp));
        QCOMPARE(qtTrId("error.audio_track_not_found"), QStringLiteral("未找到音频轨道"));
        QCOMPARE(error.description(), QStringLiteral("Audio track not found"));
        QCOMPARE(AudioExtractionError::extractionFailed(QStringLiteral("x")).description(),
                 QStringLiteral("Audio extraction failed: x"));
        QCoreApplication::removeTranslator(&inApp);
    }
};

QTEST_GUILESS_MAIN(TestExtraction)
#include "tst_extraction.moc"
