/*
 * Loads, seeks and plays small generated clips through the real playback service and checks what
 * it reports. Loads are asynchronous and are waited for through their future, while play and seek
 * hand back their result at once; both kinds are turned into text, where an empty string means
 * success. The main clip is made once and only read afterwards, and the tests that need a service
 * build their own, so no playback state passes between them. One test runs a separately placed
 * executable instead and checks the line it prints.
 */
#include "PlacedExecutable.h"
#include "TestSupport.h"

#include "app/AVPlayerVideoService.h"
#include "media/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QVideoFrame>
#include <QVideoSink>
#include <cmath>

using namespace kv;

namespace {

// A PlayerResult holds an error only on failure, so one string comparison checks both the outcome
// and the wording of the message.
QString describe(const PlayerResult &result)
{
    return result ? result->description() : QString();
}

// The load's outcome once it has ended: its error's text, or empty for success.
QString loadResult(const QFuture<PlayerResult> &load)
{
    // The wait comes first because result() would block on a load that is still running. The
    // bracketed texts match no expected message, so a stuck or cancelled load fails the comparison
    // and shows which it was.
    if (!kv::test::finishes(load))
        return QStringLiteral("(the load did not end)");
    // A cancelled future may hold no result, so this is checked before result() is called.
    if (load.isCanceled())
        return QStringLiteral("(the load was cancelled)");
    return describe(load.result());
}

} // namespace

// Qt Test runs the private slots as tests, with initTestCase first; a slot ending in _data fills
// the table of rows for the test of the same name.
class TestPlayerService : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_video;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The two dots in the name let the title test show that only the last extension is cut.
        // Three seconds leave room for the seeks to 1.0 and 1.5 and for playing out the last 0.3.
        m_video = test::makeMedia(m_dir.path(), QStringLiteral("lecture.part1.mp4"), {.seconds = 3.0});
        QVERIFY(!m_video.isEmpty());
    }

    // It acts as an empty player, without building the engine yet (the window's first frame
    // must not wait for it).
    void beforeAnyLoadThePlayerIsEmpty()
    {
        AVPlayerVideoService service;
        QVERIFY(!service.player());
        QVERIFY(!service.hasMedia());
        QCOMPARE(describe(service.play()), QStringLiteral("找不到视频文件"));
        // Zero is accepted while nothing was ever loaded. After a failed load the same seek is
        // refused, as badFilesFailTheLoad checks.
        QCOMPARE(describe(service.seek(0)), QString());
        QCOMPARE(describe(service.seek(0.5)), QStringLiteral("跳转失败"));
        QCOMPARE(service.videoTitle(), QString());
    }

    // The player comes from the playback module, looked for beside the executable only: one
    // placed elsewhere without it refuses a good video, naming the module and where it looked,
    // and goes on.
    void aMissingPlaybackModuleIsSaid()
    {
        const auto folder = kvtest::folderBeside(QStringLiteral(KV_PLAYBACK_PROBE));
        const QString placed = kvtest::placeExecutable(QStringLiteral(KV_PLAYBACK_PROBE), folder->path());
        QVERIFY(!placed.isEmpty());
        // The file's probe needs the FFmpeg module: that one is there.
        QVERIFY(QDir(folder->path()).mkpath(QStringLiteral("lib")));
        // Only the FFmpeg module is linked into lib, under its own file name. The playback module
        // is left out on purpose, so it is the only one that can be reported.
        QVERIFY(QFile::link(QStringLiteral(KV_FFMPEG_MODULE),
                            folder->filePath(QStringLiteral("lib/")
                                             + QFileInfo(QStringLiteral(KV_FFMPEG_MODULE)).fileName())));
        const QStringList said = kvtest::linesOfRun(placed, {m_video});
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("component: 找不到 libkelvarion_playback.so（查找位置："))
                     && said.first().contains(folder->path() + QStringLiteral("/lib/libkelvarion_playback.so")),
                 qPrintable(said.first()));
    }

    void badFilesFailTheLoad_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("truncatedMovie");
        QTest::newRow("text file") << QByteArray("this is not a movie\n").repeated(200) << false;
        QTest::newRow("empty file") << QByteArray() << false;
        // The content is left empty here because the test fills it with the first 2000 bytes of
        // the good clip.
        QTest::newRow("movie cut after 2000 bytes") << QByteArray() << true;
    }
    void badFilesFailTheLoad()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, truncatedMovie);
        // The rows share this path, so Truncate is what keeps the text row's 4000 bytes out of the
        // empty file that follows.
        const QString path = m_dir.filePath(QStringLiteral("bad.mp4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (truncatedMovie) {
            QFile movie(m_video);
            QVERIFY(movie.open(QIODevice::ReadOnly));
            content = movie.read(2000);
        }
        file.write(content);
        // Closing writes out the buffered bytes before the service opens the file.
        file.close();

        AVPlayerVideoService service;
        // A good load first gives the failing one something to clear: the duration must drop from
        // about 3 to 0 and the player must be gone.
        QCOMPARE(loadResult(service.loadVideo(QUrl::fromLocalFile(m_video))), QString());
        QCOMPARE(loadResult(service.loadVideo(QUrl::fromLocalFile(path))),
                 QStringLiteral("播放失败：无效的视频文件路径"));
        QCOMPARE(service.duration(), 0.0);
        QVERIFY(!service.isLoading());
        QVERIFY(!service.player());
        // The message differs from the one play gives before any load, so a failed load does not
        // put the service back in its initial state.
        QCOMPARE(describe(service.play()), QStringLiteral("播放失败：播放器未初始化"));
        QCOMPARE(describe(service.seek(0)), QStringLiteral("跳转失败"));
        QCOMPARE(loadResult(service.loadVideo(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.mp4"))))),
                 QStringLiteral("播放失败：无效的视频文件路径"));
    }

    void loadReadsDurationAndTitle()
    {
        AVPlayerVideoService service;
        QCOMPARE(loadResult(service.loadVideo(QUrl::fromLocalFile(m_video))), QString());
        // The encoded length need not be exactly 3 seconds, hence the tolerance.
        QVERIFY2(std::abs(service.duration() - 3.0) < 0.1, qPrintable(QString::number(service.duration())));
        QCOMPARE(service.videoTitle(), QStringLiteral("lecture.part1"));
        QVERIFY(service.hasMedia());
        QVERIFY(!service.isLoading());
        QVERIFY(!service.error());
    }

    void seekBounds_data()
    {
        // NaN here means that the absolute column is the target; otherwise the target is the
        // duration plus this offset. The rows at the end need this because the measured duration
        // can differ slightly from 3.0.
        QTest::addColumn<double>("offsetFromEnd");
        QTest::addColumn<double>("absolute");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("start") << qQNaN() << 0.0 << true;
        QTest::newRow("middle") << qQNaN() << 1.5 << true;
        QTest::newRow("exactly the end") << 0.0 << 0.0 << true;
        QTest::newRow("just past the end") << 0.01 << 0.0 << false;
        QTest::newRow("just before the start") << qQNaN() << -0.01 << false;
        QTest::newRow("not a number") << qQNaN() << qQNaN() << false;
    }
    void seekBounds()
    {
        QFETCH(double, offsetFromEnd);
        QFETCH(double, absolute);
        QFETCH(bool, accepted);
        AVPlayerVideoService service;
        QCOMPARE(loadResult(service.loadVideo(QUrl::fromLocalFile(m_video))), QString());
        // Starting from 1.0 makes a refused seek visible: the time must still be 1.0 afterwards,
        // neither 0 nor the refused target.
        QCOMPARE(describe(service.seek(1.0)), QString());
        const double target = std::isnan(offsetFromEnd) ? absolute : service.duration() + offsetFromEnd;
        const PlayerResult result = service.seek(target);
        QCOMPARE(describe(result), accepted ? QString() : QStringLiteral("跳转失败"));
        // No event loop runs between the seek and this check, so the service must report the
        // accepted target immediately.
        QCOMPARE(service.currentTime(), accepted ? target : 1.0);
    }

    // Offscreen nothing is drawn, so decoding is checked through a video sink.
    void playsDecodedFramesAndReportsTime()
    {
        AVPlayerVideoService service;
        QVideoSink sink;
        service.setVideoOutput(&sink); // before the load: kept across players
        QCOMPARE(loadResult(service.loadVideo(QUrl::fromLocalFile(m_video))), QString());
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        QCOMPARE(describe(service.play()), QString());
        QVERIFY(service.isPlaying());
        // A sink can also signal an empty frame, so a signal alone does not prove decoding; the
        // frame must be valid too.
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() && sink.videoFrame().isValid(), 15000);
        QCOMPARE(sink.videoFrame().size(), QSize(160, 120));
        // The time is waited for separately, since the first frame can arrive before the clock has
        // moved past 0.
        QTRY_VERIFY_WITH_TIMEOUT(service.currentTime() > 0, 15000);
        QCOMPARE(describe(service.togglePlayPause()), QString());
        QVERIFY(!service.isPlaying());
    }

    // A loaded video shows its first picture before play, not an empty stage.
    void loadShowsTheFirstPictureWithoutPlaying()
    {
        AVPlayerVideoService service;
        QVideoSink sink;
        service.setVideoOutput(&sink);
        QCOMPARE(loadResult(service.loadVideo(QUrl::fromLocalFile(m_video))), QString());
        // The load may end before the picture reaches the sink, so it is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(sink.videoFrame().isValid(), 15000);
        QVERIFY(!service.isPlaying());
        // Both the engine's position, in milliseconds, and the service's time, in seconds, must
        // still be 0: showing the picture must not advance the video.
        QCOMPARE(service.player()->position(), 0);
        QCOMPARE(service.currentTime(), 0.0);
    }

    void reachingTheEndRewinds()
    {
        AVPlayerVideoService service;
        QCOMPARE(loadResult(service.loadVideo(QUrl::fromLocalFile(m_video))), QString());
        // Starting 0.3 seconds before the end, about 2.7 in this clip, reaches it quickly.
        QCOMPARE(describe(service.seek(service.duration() - 0.3)), QString());
        QCOMPARE(describe(service.play()), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!service.isPlaying(), 15000);
        QCOMPARE(service.currentTime(), 0.0);
        // The service reports 0 as soon as playing has stopped, but the engine's own position may
        // follow later, so only this check waits.
        QTRY_COMPARE_WITH_TIMEOUT(service.player()->position(), qint64(0), 5000);
        // Playing again starts over instead of failing at the end.
        QCOMPARE(describe(service.play()), QString());
        QVERIFY(service.isPlaying());
    }

    void secondLoadResetsBeforePublishingTheNewFile()
    {
        // A length of 2 seconds, against 3 for the first clip, tells the two durations apart.
        const QString other =
            test::makeMedia(m_dir.path(), QStringLiteral("other.mp4"), {.seconds = 2.0, .audio = false});
        QVERIFY(!other.isEmpty());
        AVPlayerVideoService service;
        QCOMPARE(loadResult(service.loadVideo(QUrl::fromLocalFile(m_video))), QString());
        // Playing at 1.0 gives the second load a state to reset; on a fresh service the checks for
        // time and playing would prove little.
        QCOMPARE(describe(service.play()), QString());
        QCOMPARE(describe(service.seek(1.0)), QString());
        playback::Player *first = service.player();
        QList<double> durations;
        QList<double> times;
        connect(&service, &VideoPlayerService::durationChanged, this, [&] { durations << service.duration(); });
        connect(&service, &VideoPlayerService::currentTimeChanged, this, [&] { times << service.currentTime(); });
        QCOMPARE(loadResult(service.loadVideo(QUrl::fromLocalFile(other))), QString());
        // The expected sequence is 0, then about 2. A direct change from 3 to 2 would give a
        // single entry and let listeners pair the old state with the new file.
        QCOMPARE(durations.size(), 2);
        QCOMPARE(durations.first(), 0.0);
        QVERIFY(std::abs(durations.last() - 2.0) < 0.1);
        QCOMPARE(times.value(0), 0.0);
        QVERIFY(!service.isPlaying());
        // The old pointer is only compared, not dereferenced, because its player may already be
        // deleted.
        QVERIFY(service.player() != first);
        // The old player goes away once the event loop runs: one player, one time observer.
        QTRY_COMPARE(service.findChildren<QMediaPlayer *>().size(), 1);
        QCOMPARE(service.videoTitle(), QStringLiteral("other"));
    }

    void titleFromFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("one extension") << "/v/talk.mp4"
                                       << "talk";
        QTest::newRow("only the last extension") << "/v/lecture.part1.mp4"
                                                 << "lecture.part1";
        QTest::newRow("no extension") << "/v/talk"
                                      << "talk";
        QTest::newRow("chinese name") << "/v/第一课.mov"
                                      << "第一课";
        // With nothing after the last slash, a fixed title stands in so that it is not empty.
        QTest::newRow("nothing left") << "/v/"
                                      << "未命名视频";
    }
    void titleFromFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        // Only the path's text matters: none of these files has to exist.
        QCOMPARE(videoTitleFromPath(path), title);
    }
};

KV_APP_TEST_MAIN(TestPlayerService)
#include "tst_player_service.moc"
