#include "MediaFixtures.h"
#include "TestDatabase.h"

#include "database/VideoRepository.h"
#include "media/StoredAudio.h"
#include "media/WavFile.h"
#include "media/WorkFileCleanup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/time.h>
#include <ctime>

using namespace kv;

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes a file or folder look as old as a leftover of an earlier session.
bool age(const QString &path)
{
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
        QTest::newRow("patched header") << wav::header(quint32(samples.size())) + samples << true;
        QTest::newRow("no samples, patched") << wav::header(0) << true;
        QTest::newRow("header never patched") << wav::header(0) + samples << false;
        QTest::newRow("zero header") << QByteArray(44, '\0') + samples << false;
        QTest::newRow("header claims more than is there") << wav::header(quint32(samples.size() * 2)) + samples << false;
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
        const QString orphan = work + QStringLiteral("/audio_ORPHAN.wav");
        const QString partial = work + QStringLiteral("/audio_PARTIAL.wav");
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
        for (const QString &name : QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (name != QStringLiteral("audio_FRESH.wav"))
                QVERIFY(age(work + QLatin1Char('/') + name));
        }

        db.exec("INSERT INTO projects (id, name, description, created_at, updated_at) VALUES "
                "('11111111-1111-1111-1111-111111111111', 'p', '', '2024-01-01 00:00:00', '2024-01-01 00:00:00')");
        db.exec("INSERT INTO videos (id, project_id, title, duration, progress, learning_progress, status, file_url, "
                "audio_file_url, audio_extraction_status, created_at, updated_at, watch_time, current_position) VALUES "
                "('22222222-2222-2222-2222-222222222222', '11111111-1111-1111-1111-111111111111', 'v', 1, 0, 0, "
                "'pending', '/v.mp4', ?, 'completed', '2024-01-01 00:00:00', '2024-01-01 00:00:00', 0, 0)",
                kept);

        VideoRepository videos(*db);
        removeLeftoverWorkFiles(videos, work);

        QCOMPARE(kvtest::entriesIn(work),
                 (QStringList{QStringLiteral("audio_FRESH.wav"), QStringLiteral("audio_KEPT.wav"), QStringLiteral("notes.txt")}));
        QCOMPARE(kvtest::pcmOf(kept).size(), 3200);
    }
};

QTEST_GUILESS_MAIN(TestWorkCleanup)
#include "tst_work_cleanup.moc"
