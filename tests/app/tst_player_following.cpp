#include "DatabaseWork.h"
#include "Fakes.h"
#include "TestSupport.h"

#include "app/AudioProcessingControl.h"
#include "app/LibrarySelection.h"
#include "app/LibraryStore.h"
#include "app/PlayerFollowing.h"
#include "app/PlayerViewModel.h"

#include <QPromise>
#include <QSignalSpy>

using namespace kv;
using namespace kv::test;
using kvtest::finished;

// The player and the job following the selection, over a real store and selection, with the
// player's fake engine: what is loaded, when, and what stops.
class TestPlayerFollowing : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_media;
    std::unique_ptr<TestLibrary> m_library;
    std::unique_ptr<LibraryStore> m_store;
    std::unique_ptr<LibrarySelection> m_selection;
    std::unique_ptr<PlayerViewModel> m_player;
    std::unique_ptr<PlayerFollowing> m_following;

    TestLibrary &library() { return *m_library; }
    QList<VideoItem> storedVideos(const QUuid &projectId) { return m_library->storedVideos(projectId); }

    Project storedProject(const QString &name, int daysAgo, int videoCount)
    {
        return library().storedProject(name, daysAgo, videoCount, m_media);
    }

    // The parts wired as the state wires them; `withPlayer` false leaves the player for later.
    PlayerFollowing &start(bool withPlayer = true, std::optional<QFuture<void>> holdDetails = std::nullopt)
    {
        m_store = std::make_unique<LibraryStore>(library().database(), library().repositories());
        m_selection = std::make_unique<LibrarySelection>(*m_store);
        m_player = library().makePlayer();
        m_following = std::make_unique<PlayerFollowing>(*m_store, *m_selection, withPlayer ? m_player.get() : nullptr);
        connect(m_store.get(), &LibraryStore::libraryRead, this, [this] {
            m_selection->settle();
            m_following->follow();
        });
        m_store->setDetailsFirstFor([this] { return m_selection->projectID(); });
        if (holdDetails)
            m_store->holdDetailsUntil(*holdDetails);
        m_store->load();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_store->isLoaded(), 60000); }();
        waitForPlayer();
        return *m_following;
    }

    void waitForPlayer()
    {
        int quiet = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                quiet = m_player->isLoadingVideo() ? 0 : quiet + 1;
                return quiet >= 5;
            },
            20000));
    }

    QUuid loadedVideo() const
    {
        const auto &video = m_player->currentVideo();
        return video ? video->id : QUuid();
    }

    // What AppState::selectVideo does with the parts.
    void pick(const std::optional<QUuid> &videoId)
    {
        if (videoId != m_selection->videoID())
            m_following->leaveWorkFor(videoId, m_selection->videoID());
        m_selection->setVideoID(videoId);
        m_following->follow({.reload = true, .stopsWork = false});
    }

private slots:
    void initTestCase() { m_media = makeMedia(m_dir.path(), QStringLiteral("clip.mp4"), {.seconds = 2}); }

    void init() { m_library = std::make_unique<TestLibrary>(); }

    void cleanup()
    {
        m_following.reset();
        m_player.reset();
        m_selection.reset();
        m_store.reset();
        m_library.reset();
    }

    // Another video stops the job (extraction, recognizer, then the job's own cancel and
    // reset, in that order); the same video again only loads it again.
    void aSwitchStopsTheJobInOrder_data()
    {
        QTest::addColumn<bool>("same");
        QTest::newRow("another video") << false;
        QTest::newRow("the same video") << true;
    }
    void aSwitchStopsTheJobInOrder()
    {
        QFETCH(bool, same);
        const Project project = storedProject(QStringLiteral("A"), 1, 2);
        PlayerFollowing &following = start();
        const QList<VideoItem> videos = storedVideos(project.id);
        QCOMPARE(loadedVideo(), videos.first().id);
        RecordingJob job;
        following.setJob(&job);
        QSignalSpy loads(m_player.get(), &PlayerViewModel::videoLoaded);
        QSignalSpy switched(&following, &PlayerFollowing::videoChanged);
        pick(same ? videos.first().id : videos.last().id);
        waitForPlayer();
        QTRY_COMPARE(loads.size(), 1);
        QCOMPARE(switched.size(), same ? 0 : 1);
        QCOMPARE(loadedVideo(), same ? videos.first().id : videos.last().id);
        const QStringList stops{"cancelExtraction", "cancelTranscription", "cancelCurrentOperation",
                                "resetForNewVideo"};
        QCOMPARE(job.calls, same ? QStringList() : stops);
    }

    // A video selected before its details are in is announced to the player at once (nothing
    // of the video before plays meanwhile) and loaded once they arrive.
    void aVideoAwaitingItsDetailsLoadsOnceTheyArrive()
    {
        const Project project = storedProject(QStringLiteral("A"), 1, 3);
        QPromise<void> drawn;
        drawn.start();
        PlayerFollowing &following = start(true, drawn.future());
        Q_UNUSED(following);
        const QUuid last = storedVideos(project.id).last().id;
        QVERIFY(m_store->awaitsDetails(last));
        pick(last);
        QCOMPARE(m_player->openingVideoId(), last.toString(QUuid::WithoutBraces));
        QVERIFY(!m_player->hasVideo());
        waitForPlayer();
        QCOMPARE(loadedVideo(), last);
        QVERIFY(!m_store->awaitsDetails(last));
        drawn.finish();
    }

    // The player's report of a video it loaded by itself pulls the selection to it.
    void thePlayersReportMovesTheSelection()
    {
        storedProject(QStringLiteral("older"), 2, 1);
        storedProject(QStringLiteral("newer"), 1, 1);
        PlayerFollowing &following = start();
        const Project other = m_store->projects().last();
        QSignalSpy switched(&following, &PlayerFollowing::videoChanged);
        QVERIFY(finishes(m_player->loadVideo(other.videos.first())));
        QTRY_COMPARE(m_selection->videoID(), std::optional<QUuid>(other.videos.first().id));
        QCOMPARE(m_selection->projectID(), std::optional<QUuid>(other.id));
        QCOMPARE(switched.size(), 1);
    }

    // The player shows the selected project's selected video, or none: never another project's.
    void aProjectSwitchLoadsItsVideoOrNone_data()
    {
        QTest::addColumn<bool>("withVideos");
        QTest::newRow("project with videos") << true;
        QTest::newRow("empty project") << false;
    }
    void aProjectSwitchLoadsItsVideoOrNone()
    {
        QFETCH(bool, withVideos);
        const Project other = storedProject(QStringLiteral("other"), 2, withVideos ? 2 : 0);
        storedProject(QStringLiteral("current"), 1, 1);
        PlayerFollowing &following = start();
        QVERIFY(m_player->hasVideo());
        m_selection->selectProject(other.id);
        following.follow();
        waitForPlayer();
        QCOMPARE(loadedVideo(), withVideos ? storedVideos(other.id).first().id : QUuid());
        QCOMPARE(m_player->playerService()->hasMedia(), withVideos);
    }

    // A player given later opens the video selected meanwhile.
    void aPlayerGivenLaterOpensTheSelectedVideo()
    {
        const Project project = storedProject(QStringLiteral("A"), 1, 2);
        PlayerFollowing &following = start(false);
        QCOMPARE(m_selection->videoID(), std::optional<QUuid>(storedVideos(project.id).first().id));
        QVERIFY(!m_player->hasVideo());
        following.setPlayer(m_player.get());
        waitForPlayer();
        QCOMPARE(loadedVideo(), storedVideos(project.id).first().id);
    }
};

KV_APP_TEST_MAIN(TestPlayerFollowing)
#include "tst_player_following.moc"
