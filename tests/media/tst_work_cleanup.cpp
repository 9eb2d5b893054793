/*
 * Checks which files in the work folder a clean-up may delete. The tests build such a folder by
 * hand, turn back the time stamps and compare what remains after removeLeftoverWorkFiles(). An
 * entry can be spared for several reasons, namely that it is recent, that a stored video points to
 * it, that a live run holds it or that its name is foreign, so the tests arrange the other
 * conditions in a way that shows which reason counts.
 */
#include "MediaFixtures.h"
#include "TestDatabase.h"

#include "database/VideoRepository.h"
#include "media/AudioSegmentationService.h"
#include "media_vm/StoredAudio.h"
#include "media/WavFile.h"
#include "media/WorkFileCleanup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/time.h>
#include <ctime>

using namespace kv;

namespace {

// Replaces any earlier content. A short write counts as a failure, and the file is closed on
// return, so its time stamp can be set afterwards.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes a file or folder look as old as a leftover of an earlier session.
bool age(const QString &path)
{
    // Sets access and modification time to one hour ago. Creating an entry in a folder renews the
    // folder's own time, so this has to be called after its content is in place.
    const time_t hourAgo = time(nullptr) - 3600;
    const timeval times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

} // namespace

class TestWorkCleanup : public QObject
{
    Q_OBJECT

private slots:
    void finishedAndPartialWavFilesAreTold_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("finished");
        const QByteArray samples(3200, '\x07');
        // A WAV file counts as finished when the size in its header agrees with the bytes behind
        // it: 3200 and 3200 here, 0 and 0 in the next row.
        QTest::newRow("patched header") << wav::header(quint32(samples.size())) + samples << true;
        QTest::newRow("no samples, patched") << wav::header(0) << true;
        // The header still says 0 although 3200 bytes follow, which is how a recording looks when
        // it was cut off before its header was updated.
        QTest::newRow("header never patched") << wav::header(0) + samples << false;
        QTest::newRow("zero header") << QByteArray(44, '\0') + samples << false;
        // The opposite mismatch: the header promises 6400 bytes and only 3200 are there.
        QTest::newRow("header claims more than is there")
            << wav::header(quint32(samples.size() * 2)) + samples << false;
        QTest::newRow("not a WAV") << QByteArray("hello") << false;
    }

    void finishedAndPartialWavFilesAreTold()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, finished);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("audio_x.wav"));
        QVERIFY(writeBytes(path, bytes));
        QCOMPARE(isFinishedWav(path), finished);
    }

    // A kill -9 during a run leaves a partial WAV, a folder of pieces and recognizer output;
    // the next start removes them and keeps the audio that a stored video points to.
    void startUpRemovesLeftoversAndKeepsAStoredVideosAudio()
    {
        TestDatabase db;
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work + QStringLiteral("/audio_segments_AAAA")));
        const QString kept = work + QStringLiteral("/audio_KEPT.wav");
        // A complete file, but no video points to it. It differs from the kept one in that alone.
        const QString orphan = work + QStringLiteral("/audio_ORPHAN.wav");
        const QString partial = work + QStringLiteral("/audio_PARTIAL.wav");
        // The same bytes as the partial file, but left with its current time, since it could
        // belong to a run that is still writing.
        const QString fresh = work + QStringLiteral("/audio_FRESH.wav");
        const QString json = work + QStringLiteral("/whisper-BBBB.json");
        const QString foreign = work + QStringLiteral("/notes.txt");
        QVERIFY(kvtest::writeRampWav(kept, 1600));
        QVERIFY(kvtest::writeRampWav(orphan, 1600));
        QVERIFY(writeBytes(partial, wav::header(0) + QByteArray(32000, '\x05')));
        QVERIFY(writeBytes(fresh, wav::header(0) + QByteArray(32000, '\x05')));
        QVERIFY(writeBytes(work + QStringLiteral("/audio_segments_AAAA/segment_000.wav"), wav::header(0)));
        QVERIFY(writeBytes(json, "{}"));
        QVERIFY(writeBytes(foreign, "mine"));
        // Runs after everything has been written, because later writes would make entries young
        // again. AllEntries includes the folder of pieces.
        for (const QString &name : QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (name != QStringLiteral("audio_FRESH.wav"))
                QVERIFY(age(work + QLatin1Char('/') + name));
        }

        // The project comes first, as the video row refers to it by its id.
        db.exec("INSERT INTO projects (id, name, description, created_at, updated_at) VALUES "
                "('11111111-1111-1111-1111-111111111111', 'p', '', '2024-01-01 00:00:00', '2024-01-01 00:00:00')");
        // The bound value is the audio path. It has to match the file's path in the work folder,
        // as this reference is what protects the file.
        db.exec("INSERT INTO videos (id, project_id, title, duration, progress, learning_progress, status, file_url, "
                "audio_file_url, audio_extraction_status, created_at, updated_at, watch_time, current_position) VALUES "
                "('22222222-2222-2222-2222-222222222222', '11111111-1111-1111-1111-111111111111', 'v', 1, 0, 0, "
                "'pending', '/v.mp4', ?, 'completed', '2024-01-01 00:00:00', '2024-01-01 00:00:00', 0, 0)",
                kept);

        VideoRepository videos(*db);
        removeLeftoverWorkFiles(videos, work);

        // One survivor for each reason: too recent, used by a video, not named like a work file.
        QCOMPARE(kvtest::entriesIn(work),
                 (QStringList{QStringLiteral("audio_FRESH.wav"), QStringLiteral("audio_KEPT.wav"),
                              QStringLiteral("notes.txt")}));
        // 1600 samples of two bytes each: the kept audio is whole and not merely present.
        QCOMPARE(kvtest::pcmOf(kept).size(), 3200);
    }

    // Another instance's long run keeps its pieces and its audio however old they are; once
    // that instance is gone (here: killed, leaving its lock files), they are leftovers.
    void entriesOfALiveRunAreKept_data()
    {
        QTest::addColumn<bool>("holderKilled");
        QTest::newRow("run still going") << false;
        QTest::newRow("instance killed") << true;
    }

    void entriesOfALiveRunAreKept()
    {
        QFETCH(bool, holderKilled);
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("work"));
        const QString folder = work + QStringLiteral("/audio_segments_LIVE");
        const QString wav = work + QStringLiteral("/audio_LIVE.wav");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeBytes(folder + QStringLiteral("/segment_000.wav"), wav::header(0)));
        QVERIFY(kvtest::writeRampWav(wav, 1600));

        QProcess holder;
        holder.start(QStringLiteral(KELVARION_HOLD_WORK_LOCK), {folder, wav});
        // Waits until the helper says that it holds both locks; without this the clean-up could
        // run before they exist.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        if (holderKilled) {
            // The helper gets no chance to tidy up, so its lock files stay while their owner is
            // gone.
            holder.kill();
            QVERIFY(holder.waitForFinished(10000));
        }
        // Aged in both rows, so that age cannot be the reason why the entries of the live run are
        // kept.
        QVERIFY(age(folder));
        QVERIFY(age(wav));

        // The empty second argument means that no stored video protects the audio; the lock alone
        // decides.
        const WorkFileCleanupReport report = removeLeftoverWorkFiles(work, {});

        const QStringList live{QStringLiteral("audio_LIVE.wav"), QStringLiteral("audio_LIVE.wav.lock"),
                               QStringLiteral("audio_segments_LIVE"), QStringLiteral("audio_segments_LIVE.lock")};
        QCOMPARE(kvtest::entriesIn(work), holderKilled ? QStringList() : live);
        // The folder and the audio make two. Their lock files vanish as well but are not counted.
        QCOMPARE(report.total(), holderKilled ? 2 : 0);
        if (!holderKilled) {
            QCOMPARE(kvtest::entriesIn(folder), QStringList{QStringLiteral("segment_000.wav")});
            // The end of its input tells the helper to finish, which also releases the locks.
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished(10000));
        }
    }

    // The pieces of a run of this instance are live from their cut until their clean-up.
    void piecesAreLiveUntilCleanedUp()
    {
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        const QString wav = work + QStringLiteral("/audio_SOURCE.wav");
        // 90 s at 16000 samples per second, long enough to be cut into the two pieces expected
        // below.
        QVERIFY(kvtest::writeRampWav(wav, 90 * 16000));
        AudioSegmentationService segmentation(work);
        const SegmentationResult pieces = kvtest::waitFor(segmentation.segmentAudio(wav, nullptr, nullptr),
                                                          SegmentationResult(AudioSegmentationError::of(
                                                              AudioSegmentationError::Kind::audioFileNotFound)));
        QVERIFY(pieces.ok());
        QCOMPARE(pieces.value().size(), 2);

        // Old enough to be a leftover by age alone.
        QCOMPARE(removeLeftoverWorkFiles(work, {}, 0).total(), 0);
        for (const AudioSegment &piece : pieces.value())
            QVERIFY(QFileInfo::exists(piece.fileURL));
        QVERIFY(QFileInfo::exists(wav));

        // Gives up the hold and deletes the pieces with their folder and locks; the source audio
        // is not part of them and stays.
        segmentation.cleanupSegments(pieces.value());
        QCOMPARE(kvtest::entriesIn(work), QStringList{QStringLiteral("audio_SOURCE.wav")});
    }
};

QTEST_GUILESS_MAIN(TestWorkCleanup)
#include "tst_work_cleanup.moc"
