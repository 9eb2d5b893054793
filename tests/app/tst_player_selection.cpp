#include "DatabaseWork.h"
#include "Fakes.h"
#include "LogCapture.h"
#include "RecordingExporter.h"
#include "TestSupport.h"

#include "app/AppState.h"
#include "app/ImportFlow.h"
#include "app/PlayerViewModel.h"
#include "database/SubtitleRepository.h"
#include "database/TranscriptRepository.h"
#include "views/main/VideoRowRules.h"
#include "media_vm/TranscriptViewModel.h"
#include "model/SubtitleService.h"
#include "views/panels/PanelRules.h"
#include "views/panels/TranscriptActions.h"

#include <QSignalSpy>

using namespace kv;
using namespace kv::test;

namespace {

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

// The player, the selection and the panels over a real database file and the real player:
// video A plays, video B's file is missing.
class TestPlayerSelection : public QObject
{
    Q_OBJECT
    QTemporaryDir m_mediaDir;
    QString m_clip;
    std::unique_ptr<QTemporaryDir> m_missingDir;
    std::unique_ptr<TestLibrary> m_library;
    std::unique_ptr<AppState> m_state;
    Project m_project;
    VideoItem m_a;
    VideoItem m_b;

    AppState &start(std::unique_ptr<VideoImportService> importer = {})
    {
        m_state = m_library->startState(std::move(importer));
        settle(m_state.get());
        return *m_state;
    }

    PlayerViewModel &player() { return *m_state->playerViewModel(); }

    QUuid loaded()
    {
        const auto &video = player().currentVideo();
        return video ? video->id : QUuid();
    }

    // Selects B, whose load fails.
    void selectMissing()
    {
        m_state->selectVideo(m_b.id);
        settle(m_state.get());
    }

    QUuid byName(const QString &name) const
    {
        return name == QLatin1String("A") ? m_a.id : name == QLatin1String("B") ? m_b.id : QUuid();
    }

private slots:
    void initTestCase()
    {
        m_clip = makeMedia(m_mediaDir.path(), QStringLiteral("clip.mp4"), {.seconds = 2});
        QVERIFY(!m_clip.isEmpty());
    }

    void init()
    {
        m_missingDir = std::make_unique<QTemporaryDir>();
        m_library = std::make_unique<TestLibrary>();
        m_project = m_library->storeProject(makeProject(QStringLiteral("P")));
        m_a = makeVideo(QStringLiteral("A"), m_clip);
        m_b = makeVideo(QStringLiteral("B"), m_missingDir->filePath(QStringLiteral("gone.mp4")));
        m_b.createdAt = m_a.createdAt.addSecs(1); // A reads back first and is loaded at start
        m_library->storeVideo(m_project.id, m_a);
        m_library->storeVideo(m_project.id, m_b);
    }

    void cleanup()
    {
        m_state.reset();
        m_library.reset();
    }

    // After a failed load the player holds nothing and says so; its title names the video that
    // failed, not the file played before.
    void failedLoadLeavesAnEmptyPlayer()
    {
        start();
        QCOMPARE(loaded(), m_a.id);
        selectMissing();

        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(m_b.id));
        QVERIFY(!player().playerService()->hasMedia());
        QVERIFY(!player().hasVideo());
        QCOMPARE(player().currentVideoId(), QString());
        QCOMPARE(player().errorMessage(), QStringLiteral("播放失败：无效的视频文件路径"));
        QVERIFY(player().canRetry());
        QCOMPARE(player().videoTitle(), QStringLiteral("B"));
        QVERIFY(!player().isLoading());
        // The panels are about B, the video left selected.
        QCOMPARE(m_state->property("selectedVideoID").toString(), idText(m_b.id));
        QVERIFY(m_state->hasSelectedVideo());
    }

    // A video without a file location is refused before the engine is asked: the title still
    // names it, and names the file again once a video loads.
    void refusedLoadNamesTheRefusedVideo()
    {
        start();
        QCOMPARE(player().videoTitle(), QStringLiteral("clip"));
        VideoItem nowhere = makeVideo(QStringLiteral("无文件 C"));
        QVERIFY(kvtest::resultOf(m_state->addVideoToCurrentProject(nowhere)));
        m_state->selectVideo(nowhere.id);
        settle(m_state.get());
        QCOMPARE(player().errorMessage(), QStringLiteral("无效的视频文件路径"));
        QCOMPARE(player().videoTitle(), QStringLiteral("无文件 C"));
        m_state->selectVideo(m_a.id);
        settle(m_state.get());
        QVERIFY(!player().hasError());
        QCOMPARE(player().videoTitle(), QStringLiteral("clip"));
    }

    // What the user can do next, and what the player and the selection hold afterwards.
    void afterAFailedLoad_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expectedLoaded");
        QTest::addColumn<QString>("expectedSelected");
        QTest::addColumn<bool>("expectedError");
        QTest::newRow("row button of the video played before") << "row A"
                                                               << "A"
                                                               << "A" << false;
        QTest::newRow("retry once the file is back") << "retry, file back"
                                                     << "B"
                                                     << "B" << false;
        QTest::newRow("retry while the file is still missing") << "retry"
                                                               << ""
                                                               << "B" << true;
    }
    void afterAFailedLoad()
    {
        QFETCH(QString, action);
        QFETCH(QString, expectedLoaded);
        QFETCH(QString, expectedSelected);
        QFETCH(bool, expectedError);
        start();
        selectMissing();

        if (action == QLatin1String("row A")) {
            // As the row's play button decides.
            if (VideoRowRules::playAction(idText(m_a.id), player().currentVideoId()) == VideoRowRules::TogglePlayback)
                player().togglePlayPause();
            else
                m_state->selectVideo(m_a.id);
        } else {
            if (action == QLatin1String("retry, file back"))
                QVERIFY(!makeMedia(m_missingDir->path(), QStringLiteral("gone.mp4"), {.seconds = 2}).isEmpty());
            player().retryLoad();
        }
        settle(m_state.get());

        QCOMPARE(loaded(), byName(expectedLoaded));
        QCOMPARE(player().playerService()->hasMedia(), !expectedLoaded.isEmpty());
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(byName(expectedSelected)));
        QCOMPARE(player().hasError(), expectedError);
        QCOMPARE(player().canRetry(), expectedError);
    }

    // The report of a load that a failed one has since undone arrives late: it must not
    // pull the selection back to a video the player no longer holds.
    void lateReportOfAnUndoneLoadIsDropped()
    {
        start();
        // B is chosen right after A's reload, while A's report is still queued.
        bool chosen = false;
        connect(&player(), &PlayerViewModel::videoLoaded, this, [&] {
            if (!std::exchange(chosen, true))
                m_state->selectVideo(m_b.id);
        });
        m_state->selectVideo(m_a.id);
        settle(m_state.get());
        QVERIFY(chosen);
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(m_b.id));
        QVERIFY(!player().hasVideo());
    }

    // The transcript panel's start button transcribes the selected video, not the one the
    // player let go of.
    void transcriptionStartsOnTheSelectedVideoAfterAFailedLoad()
    {
        start();
        selectMissing();
        TranscriptRepository transcripts(m_library->database());
        SubtitleRepository subtitles(m_library->database());
        kvtest::RecordingExporter exporter;
        TranscriptViewModel viewModel(transcripts, subtitles, m_library->database().dbQueue(),
                                      std::make_unique<DefaultSubtitleService>(), exporter);
        TranscriptActions actions;
        LogCapture output;
        actions.startTranscription(&viewModel, m_state.get());
        const QStringList lines = output.finish();
        QVERIFY2(lines.contains(QStringLiteral("📹 videoItem: B")), qPrintable(lines.join(u'\n')));
    }

    // Failures that are not loads offer no retry, and a retry then leaves the playing video alone.
    void otherFailuresOfferNoRetry_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expectedMessage");
        QTest::newRow("seek past the end") << "seek"
                                           << "跳转失败";
        QTest::newRow("failed load, then space on the emptied player") << "space"
                                                                       << "播放失败：播放器未初始化";
    }
    void otherFailuresOfferNoRetry()
    {
        QFETCH(QString, failure);
        QFETCH(QString, expectedMessage);
        start();
        if (failure == QLatin1String("space")) {
            selectMissing();
            player().togglePlayPause();
        } else {
            player().seek(1.0);
            player().seek(60.0);
        }
        settle(m_state.get());
        QCOMPARE(player().errorMessage(), expectedMessage);
        QVERIFY(!player().canRetry());

        const QUuid before = loaded();
        player().retryLoad();
        settle(m_state.get());
        QCOMPARE(loaded(), before);
        if (!before.isNull())
            QCOMPARE(player().currentTime(), 1.0); // not rewound by a reload
        QCOMPARE(player().errorMessage(), expectedMessage);
    }

    // The player counts as loading while the open dialog is up, so the rows' play buttons
    // wait for the import.
    void importKeepsThePlayerBusyUntilTheDialogAnswers_data()
    {
        QTest::addColumn<bool>("picked");
        QTest::newRow("picked") << true;
        QTest::newRow("cancelled") << false;
    }
    void importKeepsThePlayerBusyUntilTheDialogAnswers()
    {
        QFETCH(bool, picked);
        auto importer = std::make_unique<FakeImportService>();
        FakeImportService *dialog = importer.get();
        dialog->holdAnswers = true;
        start(std::move(importer));
        QSignalSpy loadingChanged(&player(), &PlayerViewModel::isLoadingChanged);
        ImportFlow flow(*m_state, ImportFlow::libraryNaming());
        QSignalSpy finished(&flow, &ImportFlow::finished);
        flow.start();
        QVERIFY(player().isLoading());
        QCOMPARE(loadingChanged.size(), 1);

        LogCapture output;
        const VideoItem video = makeVideo(QStringLiteral("new"), m_clip);
        if (picked)
            dialog->pending(video);
        else
            dialog->pending(VideoImportError::fileSelectionCancelled());
        QTRY_COMPARE(finished.size(), 1);
        settle(m_state.get());
        const QStringList lines = output.finish();

        QVERIFY(!player().isLoading());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), picked);
        QVERIFY(!player().hasError());
        if (picked) {
            QCOMPARE(loaded(), video.id);
            // The import adds one row to the project in memory; nothing is read again.
            QVERIFY(!lines.contains(QStringLiteral("✅ [AppState] 项目数据已从数据库重新加载")));
            QVERIFY2(lines.contains(QStringLiteral("✅ [AppState] 视频已加入内存中的项目，无需重新加载")),
                     qPrintable(lines.join(u'\n')));
        }
    }

    // Deleting a project while another one is selected takes its video out of the selection.
    void deletedVideoIsNeverSelected()
    {
        AppState &state = start();
        QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(m_a.id));
        const Project other =
            kvtest::resultOf(state.createProject(QStringLiteral("other"), QString())).value_or(Project());
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(other.id));
        QSignalSpy selectionChanged(&state, &AppState::selectedVideoIDChanged);

        state.deleteProject(m_project.id);
        settle(m_state.get());

        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(other.id));
        QVERIFY(!state.selectedVideoID());
        QCOMPARE(state.property("selectedVideoID").toString(), QString());
        QCOMPARE(selectionChanged.size(), 1);
        QVERIFY(!state.hasSelectedVideo());
        QVERIFY(!player().hasVideo());
    }
};

KV_APP_TEST_MAIN(TestPlayerSelection)
#include "tst_player_selection.moc"
