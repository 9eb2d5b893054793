/*
 * Checks the audio segmentation service on two levels: the pure plan that turns a duration into
 * 60-second pieces, and the asynchronous cut that writes those pieces as WAV files into a working
 * folder. A cutting test writes a source WAV into a temporary directory, starts segmentAudio,
 * passes the future through wait() and compares the returned segments with what lies on disk.
 * Failed and cancelled cuts are judged by the listing of the working folder as well, which has to
 * be empty again. The two retry tests build a segment folder by hand and block one deletion, then
 * clear the obstacle so that a delayed attempt can finish the work.
 */
#include "QueueRoundTrip.h"
#include "MediaFixtures.h"

#include "media/AudioSegmentationService.h"
#include "media/WavFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>

using namespace kv;
using Kind = AudioSegmentationError::Kind;

// Lets the data tables and QFETCH carry the enum inside a QVariant. The macro has to stand at
// global scope, hence the fully qualified name ahead of the anonymous namespace.
Q_DECLARE_METATYPE(kv::AudioSegmentationError::Kind)

namespace {

// A cut that never finishes comes back as a failed result instead of hanging the run. Its kind is
// segmentationFailed, which some tests expect anyway, so those tests compare the message too.
SegmentationResult wait(QFuture<SegmentationResult> future)
{
    return kvtest::waitFor(std::move(future),
                           SegmentationResult(AudioSegmentationError::segmentationFailed(QStringLiteral("timed out"))));
}

// Opening for writing creates the file, or empties an existing one, and the handle closes on
// return. A folder of the same name makes it return false.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class TestSegmentation : public QObject
{
    Q_OBJECT

private slots:
    // A non-empty error column marks a row that must be refused; plan() then stops after comparing
    // the text, so the other columns of that row play no part.
    void plan_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<double>("lastStart");
        QTest::addColumn<double>("lastEnd");
        QTest::addColumn<QString>("error");
        // The two limits meet in the rows below: exactly 24 h is still within the duration limit,
        // but its 86400 / 60 = 1440 pieces exceed 480, so it gets the piece-count message. Only a
        // longer duration gets this one.
        const QString tooLong = QStringLiteral("音频分段失败：音频时长超过限制（最大 24.0 小时）");
        const QString tooMany = QStringLiteral("音频分段失败：音频分段数量超过限制（最大 480 段）");
        QTest::newRow("150 s") << 150.0 << 3 << 120.0 << 150.0 << QString();
        QTest::newRow("120 s") << 120.0 << 2 << 60.0 << 120.0 << QString();
        QTest::newRow("0.5 s") << 0.5 << 1 << 0.0 << 0.5 << QString();
        // 58 samples at 16000 Hz last 0.003625 s. Instead of an eleventh piece, the tenth runs
        // from 540 to 600.003625.
        QTest::newRow("600 s and 58 samples: the sliver joins the last piece")
            << 600.003625 << 10 << 540.0 << 600.003625 << QString();
        // This row and the next pin the smallest last piece: a rest of 0.99 s is joined to the
        // piece before it, a rest of 1 s stands alone.
        QTest::newRow("60.99 s") << 60.99 << 1 << 0.0 << 60.99 << QString();
        QTest::newRow("61 s") << 61.0 << 2 << 60.0 << 61.0 << QString();
        QTest::newRow("0 s") << 0.0 << 0 << 0.0 << 0.0 << QString();
        QTest::newRow("28 800 s") << 28800.0 << 480 << 28740.0 << 28800.0 << QString();
        // The limit applies to the count before a short rest is joined: 28800 s fills exactly 480
        // pieces, and one more millisecond is refused although it would be too short to stand
        // alone.
        QTest::newRow("28 800.001 s") << 28800.001 << 0 << 0.0 << 0.0 << tooMany;
        QTest::newRow("exactly 24 h") << 86400.0 << 0 << 0.0 << 0.0 << tooMany;
        QTest::newRow("25 h") << 90000.0 << 0 << 0.0 << 0.0 << tooLong;
        // Infinity counts as too long, while NaN in the next row is an invalid duration. NaN
        // compares false with any limit, so a plain range check cannot catch it.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0 << 0.0 << 0.0 << tooLong;
        QTest::newRow("NaN") << std::nan("") << 0 << 0.0 << 0.0 << QStringLiteral("音频分段失败：音频时长无效（nan）");
        QTest::newRow("negative") << -1.0 << 0 << 0.0 << 0.0 << QStringLiteral("音频分段失败：音频时长无效（-1.0）");
    }

    void plan()
    {
        QFETCH(double, seconds);
        QFETCH(int, pieces);
        QFETCH(double, lastStart);
        QFETCH(double, lastEnd);
        QFETCH(QString, error);
        const SegmentPlan plan = AudioSegmentationService::planSegments(seconds);
        if (!error.isEmpty()) {
            QVERIFY(!plan.ok());
            QCOMPARE(plan.error().description(), error);
            return;
        }
        QVERIFY(plan.ok());
        QCOMPARE(plan.value().size(), pieces);
        // Pieces start on whole multiples of 60 and an inner piece ends where the next one starts,
        // so there is neither gap nor overlap. The last end is left to the check below, because it
        // may fall short of or beyond its minute.
        for (qsizetype i = 0; i < plan.value().size(); ++i) {
            QCOMPARE(plan.value().at(i).start, i * 60.0);
            if (i + 1 < plan.value().size())
                QCOMPARE(plan.value().at(i).end, (i + 1) * 60.0);
        }
        if (pieces > 0) {
            QCOMPARE(plan.value().last().start, lastStart);
            QCOMPARE(plan.value().last().end, lastEnd);
        }
    }

    // Every piece holds exactly its samples of the source, from its first sample on.
    void piecesAreSampleExact_data()
    {
        QTest::addColumn<qint64>("samples");
        QTest::addColumn<QList<double>>("ends");
        QTest::newRow("150 s") << qint64(150 * 16000) << QList<double>{60, 120, 150};
        QTest::newRow("exactly 120 s") << qint64(120 * 16000) << QList<double>{60, 120};
        // The plan's joining rule in samples: 120 s + 58 / 16000 s ends at 120.003625, and the
        // second piece holds 960058 samples instead of 960000.
        QTest::newRow("120 s and 58 samples") << qint64(120 * 16000 + 58) << QList<double>{60, 120.003625};
        QTest::newRow("0.5 s") << qint64(8000) << QList<double>{0.5};
        // A last piece too short for the recognizer joins the one before it.
        QTest::newRow("one sample past a minute") << qint64(60 * 16000 + 1) << QList<double>{60.0 + 1.0 / 16000};
    }

    // The source is a ramp whose sample values can be computed from their position, so comparing
    // the first and last sample of a piece shows whether the cut is shifted.
    void piecesAreSampleExact()
    {
        QFETCH(qint64, samples);
        QFETCH(QList<double>, ends);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("ramp.wav"));
        QVERIFY(kvtest::writeRampWav(source, samples));
        const QString work = dir.filePath(QStringLiteral("work"));
        AudioSegmentationService service(work);
        // The list is read right after wait() without further waiting, so with a null context the
        // progress calls have to be made before the future finishes.
        QList<double> progress;
        const SegmentationResult result =
            wait(service.segmentAudio(source, nullptr, [&](double p) { progress.append(p); }));
        QVERIFY(result.ok());
        const QList<AudioSegment> &segments = result.value();
        QCOMPARE(segments.size(), ends.size());

        // The size comparison above leaves the test on a mismatch, so first() is not reached with
        // an empty list where pieces were expected.
        const QString folder = QFileInfo(segments.first().fileURL).absolutePath();
        QVERIFY(QRegularExpression(QStringLiteral("/audio_segments_[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(folder)
                    .hasMatch());
        // The folder's live-run lock sits beside it until the pieces are cleaned up.
        QCOMPARE(kvtest::entriesIn(work),
                 (QStringList{QFileInfo(folder).fileName(), QFileInfo(folder).fileName() + QStringLiteral(".lock")}));
        for (qsizetype i = 0; i < segments.size(); ++i) {
            const AudioSegment &s = segments.at(i);
            QCOMPARE(s.index, int(i));
            QCOMPARE(s.startTime, i * 60.0);
            QCOMPARE(s.endTime, ends.at(i));
            QCOMPARE(s.duration, s.endTime - s.startTime);
            QCOMPARE(QFileInfo(s.fileURL).fileName(), QStringLiteral("segment_%1.wav").arg(i, 3, 10, QLatin1Char('0')));
            // Progress is reported once per finished piece as a fraction of the total: 1/3, 2/3
            // and 1 for three pieces.
            QCOMPARE(progress.at(i), double(i + 1) / double(segments.size()));

            const QByteArray pcm = kvtest::pcmOf(s.fileURL);
            const qint64 first = i * 60 * 16000;
            // Inner pieces hold 960000 samples and the last one takes the rest. For 150 s the
            // third piece starts at sample 1920000 and holds 2400000 - 1920000 = 480000.
            const qint64 count = i + 1 == segments.size() ? samples - first : 60 * 16000;
            QCOMPARE(pcm.size(), count * 2);
            const auto *data = reinterpret_cast<const qint16 *>(pcm.constData());
            QCOMPARE(data[0], kvtest::rampSample(first));
            QCOMPARE(data[count - 1], kvtest::rampSample(first + count - 1));
            QFile piece(s.fileURL);
            QVERIFY(piece.open(QIODevice::ReadOnly));
            // The 44 header bytes have to state the size of this piece's own data, not that of the
            // source.
            QCOMPARE(piece.read(44), wav::header(quint32(pcm.size())));
        }
        QCOMPARE(progress.size(), segments.size());
        // The listing is taken straight afterwards, so the first cleanup attempt has to remove
        // files, folder and lock before the call returns.
        service.cleanupSegments(segments);
        QCOMPARE(kvtest::entriesIn(work), QStringList());
    }

    // A valid WAV without samples is a success with an empty list. A WAV lacking the data chunk
    // altogether is an error, as the "no sample data" row below shows.
    void emptySourceGivesNoPiecesAndLeavesNoFolder()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("empty.wav"));
        QVERIFY(kvtest::writeWav(source, {}));
        AudioSegmentationService service(dir.filePath(QStringLiteral("work")));
        int progressCalls = 0;
        const SegmentationResult result = wait(service.segmentAudio(source, nullptr, [&](double) { ++progressCalls; }));
        QVERIFY(result.ok());
        QVERIFY(result.value().isEmpty());
        QCOMPARE(progressCalls, 0);
        QCOMPARE(kvtest::entriesIn(dir.filePath(QStringLiteral("work"))), QStringList());
    }

    void unusableSourcesFail_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        // The first 36 bytes are the RIFF and format parts, so this cuts off the 8-byte header of
        // the data chunk. The RIFF size at offset 4 is adjusted to match: 36 - 8 = 28.
        QByteArray noData = wav::header(0).left(36);
        noData[4] = 28;
        // Offset 22 is the low byte of the channel count. The four bytes of data keep the file
        // well formed, so the format is the only reason to refuse it.
        QByteArray stereo = wav::header(4) + QByteArray(4, '\0');
        stereo[22] = 2;
        QTest::newRow("missing") << QByteArray() << Kind::audioFileNotFound << QString();
        QTest::newRow("not a WAV") << QByteArray("just some text") << Kind::segmentationFailed
                                   << QStringLiteral("无法读取音频文件：不是有效的 WAV 文件");
        QTest::newRow("no sample data") << noData << Kind::audioTrackNotFound << QString();
        QTest::newRow("stereo") << stereo << Kind::segmentationFailed
                                << QStringLiteral("不支持的音频格式：需要 16000 Hz 单声道 16 位 PCM");
    }

    void unusableSourcesFail()
    {
        QFETCH(QByteArray, content);
        QFETCH(Kind, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.wav"));
        if (!content.isEmpty()) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        AudioSegmentationService service(dir.filePath(QStringLiteral("work")));
        const SegmentationResult result = wait(service.segmentAudio(source, nullptr, nullptr));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), kind);
        QCOMPARE(result.error().message, message);
        QCOMPARE(kvtest::entriesIn(dir.filePath(QStringLiteral("work"))), QStringList());
    }

    // The 130 s source is planned as three pieces, so the failure comes with one piece already
    // written and one not yet begun.
    void failedCutRemovesItsPieces()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("ramp.wav"));
        QVERIFY(kvtest::writeRampWav(source, 130 * 16000));
        const QString work = dir.filePath(QStringLiteral("work"));
        AudioSegmentationService service(work);
        // The second piece's file cannot be written: a folder already has its name.
        const SegmentationResult result = wait(service.segmentAudio(source, nullptr, [&](double) {
            // Runs after the first piece is done. The null context matters here: the call has to
            // be made before the second file is opened. The Dirs filter passes over the lock file
            // beside the folder.
            const QString folder =
                QDir(work).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot).first().absoluteFilePath();
            QDir().mkpath(folder + QStringLiteral("/segment_001.wav/x"));
        }));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), Kind::segmentationFailed);
        QVERIFY(result.error().message.startsWith(QStringLiteral("无法开始写入音频")));
        // Removal has to be recursive, because the folder now also holds a directory that the cut
        // itself did not create.
        QCOMPARE(kvtest::entriesIn(work), QStringList());
    }

    void progressArrivesOnTheCallersContext()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("ramp.wav"));
        QVERIFY(kvtest::writeRampWav(source, 130 * 16000));
        AudioSegmentationService service(dir.filePath(QStringLiteral("work")));
        QList<double> progress;
        bool onContextThread = true;
        const SegmentationResult result = wait(service.segmentAudio(source, this, [&](double p) {
            // The inner thread() is the test object's own, the thread that the context passed
            // above belongs to. One call from elsewhere turns the flag false for good.
            onContextThread = onContextThread && QThread::currentThread() == thread();
            progress.append(p);
        }));
        QVERIFY(result.ok());
        // Calls for a context may still be queued when the future finishes, so this runs the event
        // loop until all three have arrived. The callback refers to locals, so they must arrive
        // before the test returns.
        QTRY_COMPARE(progress.size(), 3);
        QVERIFY(onContextThread);
        QCOMPARE(progress.last(), 1.0);
    }

    // A cancel reaches the cut under way, not one started afterwards.
    void cancelStopsTheCutUnderWayAndLeavesNoPieces()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("ramp.wav"));
        QVERIFY(kvtest::writeRampWav(source, 300 * 16000));
        const QString work = dir.filePath(QStringLiteral("work"));
        AudioSegmentationService service(work);
        QFuture<SegmentationResult> cut = service.segmentAudio(source, nullptr, nullptr);
        // Called at once, so the cut may not have reached its first piece yet; it still has to end
        // as cancelled.
        service.cancel();
        const SegmentationResult cancelled = wait(cut);
        QVERIFY(!cancelled.ok());
        QCOMPARE(cancelled.error().kind(), Kind::cancelledByUser);
        QCOMPARE(kvtest::entriesIn(work), QStringList());

        // The same service cuts again, so the earlier cancel must not stick. 300 s give five full
        // pieces.
        const SegmentationResult next = wait(service.segmentAudio(source, nullptr, nullptr));
        QVERIFY(next.ok());
        QCOMPARE(next.value().size(), 5);
    }

    void cleanupRemovesFilesThenFolder()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("ramp.wav"));
        QVERIFY(kvtest::writeRampWav(source, 70 * 16000));
        const QString work = dir.filePath(QStringLiteral("work"));
        AudioSegmentationService service(work);
        const SegmentationResult result = wait(service.segmentAudio(source, nullptr, nullptr));
        QVERIFY(result.ok());
        QCOMPARE(result.value().size(), 2);
        service.cleanupSegments(result.value());
        QCOMPARE(kvtest::entriesIn(work), QStringList());
        // An empty list names no file from which a folder could be derived, so the call has to do
        // nothing.
        service.cleanupSegments({});
        QVERIFY(QFileInfo::exists(source));
    }

    void cleanupRetriesAFileLaterAndKeepsTheFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("audio_segments_X"));
        // A non-empty directory under the piece's name cannot be deleted as a file, so it plays
        // the part of a file that is held open.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/segment_001.wav/busy")));
        QVERIFY(touch(folder + QStringLiteral("/segment_000.wav")));
        // A retry of the folder would come after the file's.
        AudioSegmentationService service(dir.path(), {100, 50});
        const QList<AudioSegment> segments{{0, 0, 60, 60, folder + QStringLiteral("/segment_000.wav")},
                                           {1, 60, 90, 30, folder + QStringLiteral("/segment_001.wav")}};
        service.cleanupSegments(segments);
        QCOMPARE(kvtest::entriesIn(folder), QStringList{QStringLiteral("segment_001.wav")});

        // Whatever held the file lets go before the retry.
        QVERIFY(QDir(folder + QStringLiteral("/segment_001.wav")).removeRecursively());
        // A plain file takes the directory's place under the same path, so the delayed attempt now
        // finds something it can delete.
        QVERIFY(touch(folder + QStringLiteral("/segment_001.wav")));
        QTRY_COMPARE(kvtest::entriesIn(folder), QStringList());
        // Waits beyond the longer of the two delays given to the service, 100 and 50 ms, so a
        // delayed removal of the folder would have happened by now.
        QVERIFY(kvtest::waitPastTimerOf(100));
        QVERIFY(QFileInfo(folder).isDir());
    }

    void cleanupRetriesTheFolderLater()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("audio_segments_Y"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(touch(folder + QStringLiteral("/segment_000.wav")));
        // This file is not among the segments handed over, so cleanup has to leave it, and its
        // presence keeps the folder from being removed at first.
        QVERIFY(touch(folder + QStringLiteral("/other")));
        AudioSegmentationService service(dir.path(), {100, 50});
        service.cleanupSegments({{0, 0, 1, 1, folder + QStringLiteral("/segment_000.wav")}});
        QCOMPARE(kvtest::entriesIn(folder), QStringList{QStringLiteral("other")});
        QVERIFY(QFile::remove(folder + QStringLiteral("/other")));
        QTRY_VERIFY(!QFileInfo::exists(folder));
    }
};

// Runs with a QCoreApplication, which needs no display yet still provides the event loop for
// queued calls and timers.
QTEST_GUILESS_MAIN(TestSegmentation)
#include "tst_segmentation.moc"
