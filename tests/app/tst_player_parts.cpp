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
        QVERIFY(SubtitleRepository(m_library->database()).saveGlobalSubtitleStyle(global));
        const Project project = m_library->storeProject(makeProject(QStringLiteral("P")));
        const VideoItem video = m_library->storeVideo(project.id, makeVideo(QStringLiteral("v"), m_media));
        SubtitleData stored;
        stored.videoId = video.id;
        stored.cues.append({QUuid::createUuid(), 0, 1, QStringLiteral("stored line"), std::nullopt});
        stored.createdAt = QDateTime::currentDateTime();
        stored.isEnabled = true;
        QVERIFY(SubtitleRepository(m_library->database()).saveSubtitleData(stored, video.id));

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

        SubtitleData other = stored;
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

    // The import answers once: the video, or none; a failure is said, a cancel is not.
    void importAnswersWithTheVideoOrWhy()
    {
        auto service = std::make_unique<FakeImportService>();
        FakeImportService &fake = *service;
        const VideoItem video = makeVideo(QStringLiteral("picked"), m_media);
        fake.results = {VideoImportError::invalidVideoFormat(), VideoImportError::fileSelectionCancelled(), video};
        PlayerImport import(std::move(service));
        QSignalSpy importing(&import, &PlayerImport::importingChanged);

        QVERIFY(!resultOf(import.importVideo()));
        QCOMPARE(import.importError(), VideoImportError::invalidVideoFormat().description());
        QCOMPARE(importing.size(), 2);
        QVERIFY(!import.isImporting());

        QVERIFY(!resultOf(import.importVideo()));
        QCOMPARE(import.importError(), QString());

        QCOMPARE(resultOf(import.importVideo())->id, video.id);
        QCOMPARE(fake.calls, 3);
    }
};

KV_APP_TEST_MAIN(TestPlayerParts)
#include "tst_player_parts.moc"
