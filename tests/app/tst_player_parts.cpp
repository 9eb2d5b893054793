#include "DatabaseWork.h"
#include "Fakes.h"
#include "TestSupport.h"

#include "app/PlayerImport.h"
#include "app/PlayerPlayback.h"
#include "app/PlayerSubtitles.h"
#include "database/SubtitleRepository.h"
#include "model/NotificationCenter.h"

#include <QSignalSpy>

using namespace kv;
using namespace kv::test;
using kvtest::resultOf;

// The player's three parts, each alone: playback over the fake engine, the subtitles of a
// video given to them, and the import.
class TestPlayerParts : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_media;
    std::unique_ptr<TestLibrary> m_library;

    void finishDatabaseWork() { QVERIFY(kvtest::finishDatabaseWork(m_library->database().dbQueue())); }

    // A stored video with stored subtitles of one line, under the global style `global`.
    VideoItem subtitledVideo(const SubtitleStyle &global)
    {
        SubtitleRepository subtitles(m_library->database());
        if (!subtitles.saveGlobalSubtitleStyle(global))
            qFatal("cannot store the global style");
        const Project project = m_library->storeProject(makeProject(QStringLiteral("P")));
        const VideoItem video = m_library->storeVideo(project.id, makeVideo(QStringLiteral("v"), m_media));
        SubtitleData data;
        data.videoId = video.id;
        data.cues.append({QUuid::createUuid(), 0, 1, QStringLiteral("stored line"), std::nullopt});
        data.createdAt = QDateTime::currentDateTime();
        data.isEnabled = true;
        if (!subtitles.saveSubtitleData(data, video.id))
            qFatal("cannot store the subtitles");
        return video;
    }

private slots:
    void initTestCase() { m_media = makeMedia(m_dir.path(), QStringLiteral("clip.mp4"), {.seconds = 2}); }

    void init() { m_library = std::make_unique<TestLibrary>(RecentProbesOptions{.answerBoundMs = 120000}); }

    void cleanup() { m_library.reset(); }

    // A load names the video asked for until it ends; a video without a file fails at once and
    // offers the retry; an unload empties the player.
    void playbackLoadsFailsAndLetsGo()
    {
        PlayerPlayback playback(std::make_unique<FakeVideoPlayerService>(m_library->probes()));
        const VideoItem video = makeVideo(QStringLiteral("clip"), m_media);
        QSignalSpy loaded(&playback, &PlayerPlayback::videoLoaded);
        const QFuture<void> load = playback.loadVideo(video);
        QVERIFY(playback.isLoadingVideo());
        QCOMPARE(playback.videoTitle(), QStringLiteral("clip"));
        QVERIFY(finishes(load));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(playback.currentVideo()->id, video.id);
        QCOMPARE(playback.duration(), 2.0);

        const VideoItem missing = makeVideo(QStringLiteral("no file"));
        playback.loadVideo(missing);
        QVERIFY(!playback.currentVideo());
        QCOMPARE(playback.errorMessage(), VideoPlayerError::invalidURL().description());
        QVERIFY(playback.canRetry());
        QCOMPARE(playback.videoTitle(), QStringLiteral("no file"));

        playback.unloadVideo();
        QVERIFY(!playback.hasError());
        QCOMPARE(playback.videoTitle(), QString());
        QVERIFY(!playback.playerService()->hasMedia());
    }

    // The subtitles shown are those of the video given: stored ones in the global style,
    // none for no video, and a notification only for that video.
    void subtitlesFollowTheVideoGiven()
    {
        SubtitleStyle global;
        global.fontColor = QStringLiteral("#FF0000");
        global.backgroundColor = QStringLiteral("#00000080");
        const VideoItem video = subtitledVideo(global);

        PlayerSubtitles subtitles(m_library->subtitleRepository(), m_library->database().dbQueue(),
                                  std::make_unique<DefaultSubtitleService>());
        finishDatabaseWork();
        QCOMPARE(subtitles.subtitleStyle().fontColor, global.fontColor);
        subtitles.follow(video);
        finishDatabaseWork();
        QVERIFY(subtitles.currentSubtitleData());
        QCOMPARE(subtitles.currentSubtitleData()->cues.first().text, QStringLiteral("stored line"));
        QCOMPARE(subtitles.currentSubtitleData()->style.fontColor, global.fontColor);
        QVERIFY(subtitles.subtitleEnabled());

        SubtitleData other = *subtitles.currentSubtitleData();
        other.videoId = QUuid::createUuid();
        other.cues.first().text = QStringLiteral("another video's");
        NotificationCenter::instance().post(subtitleDataGeneratedNotification,
                                            QVariant::fromValue(SubtitleDataNotification{other.videoId, other}));
        QCOMPARE(subtitles.currentSubtitleData()->cues.first().text, QStringLiteral("stored line"));

        subtitles.follow(std::nullopt);
        QVERIFY(!subtitles.currentSubtitleData());
        QVERIFY(!subtitles.subtitleEnabled());
        subtitles.toggleSubtitles();
        QVERIFY(subtitles.showSubtitlePanel());
    }

    // A style that cannot be read (the library is busy) is not replaced by the default: the
    // style shown stays, and the stored one is read again until it comes, at start and when
    // a video's subtitles are shown.
    void anUnreadableStyleIsReadAgain()
    {
        SubtitleStyle stored;
        stored.fontColor = QStringLiteral("#FF0000");
        stored.backgroundColor = QStringLiteral("#0000FF80");
        const VideoItem video = subtitledVideo(stored);

        m_library->switches.failOnce(QStringLiteral("loadGlobalSubtitleStyle"));
        PlayerSubtitles subtitles(m_library->subtitleRepository(), m_library->database().dbQueue(),
                                  std::make_unique<DefaultSubtitleService>(), 50);
        QTRY_COMPARE(subtitles.subtitleStyle().fontColor, stored.fontColor);
        QCOMPARE(m_library->switches.calls().count(QStringLiteral("loadGlobalSubtitleStyle")), 2);

        m_library->switches.failOnce(QStringLiteral("loadGlobalSubtitleStyle"));
        subtitles.follow(video);
        QTRY_VERIFY(subtitles.currentSubtitleData());
        QCOMPARE(subtitles.currentSubtitleData()->style.fontColor, stored.fontColor);
        QCOMPARE(subtitles.subtitleStyle().fontColor, stored.fontColor);
        QTRY_COMPARE(m_library->switches.calls().count(QStringLiteral("loadGlobalSubtitleStyle")), 4);
        QCOMPARE(subtitles.subtitleStyle().fontColor, stored.fontColor);
    }

    // A style edit that cannot be stored is said, with why.
    void aStyleThatCannotBeSavedIsSaid()
    {
        PlayerSubtitles subtitles(m_library->subtitleRepository(), m_library->database().dbQueue(),
                                  std::make_unique<DefaultSubtitleService>());
        finishDatabaseWork();
        QSignalSpy said(&subtitles, &PlayerSubtitles::styleSaveFailed);
        m_library->switches.fail(QStringLiteral("saveGlobalSubtitleStyle"));
        SubtitleStyle chosen;
        chosen.fontColor = QStringLiteral("#00FF00");
        QCOMPARE(resultOf(subtitles.updateSubtitleStyle(chosen)),
                 std::optional<QString>(QStringLiteral("数据库错误: saveGlobalSubtitleStyle failed")));
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().first().toString(), QStringLiteral("数据库错误: saveGlobalSubtitleStyle failed"));
        QCOMPARE(subtitles.subtitleStyle().fontColor, chosen.fontColor); // still in effect
    }

    // The import answers once: the video, or none; a failure is said, a cancel is not.
    void importAnswersWithTheVideoOrWhy()
    {
        auto service = std::make_unique<FakeImportService>();
        FakeImportService &fake = *service;
        const VideoItem video = makeVideo(QStringLiteral("picked"), m_media);
        fake.results = {VideoImportError::invalidVideoFormat(), VideoImportError::fileSelectionCancelled(), video};
        PlayerImport import(std::move(service));
        // One prefix, the error's own words after it.
        QTest::ignoreMessage(QtWarningMsg, "❌ [PlayerViewModel] 视频格式无效或已损坏");
        QSignalSpy importing(&import, &PlayerImport::importingChanged);

        QVERIFY(!resultOf(import.importVideo()));
        QCOMPARE(import.importError(), VideoImportError::invalidVideoFormat().description());
        QCOMPARE(importing.size(), 2);
        QVERIFY(!import.isImporting());

        // A cancel is said too, in the words of the cancel.
        QVERIFY(!resultOf(import.importVideo()));
        QCOMPARE(import.importError(), QStringLiteral("用户取消了文件选择"));

        QCOMPARE(resultOf(import.importVideo())->id, video.id);
        QCOMPARE(import.importError(), QString());
        QCOMPARE(fake.calls, 3);
    }
};

KV_APP_TEST_MAIN(TestPlayerParts)
#include "tst_player_parts.moc"
