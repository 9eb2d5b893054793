// The real window over the real application state (library in a temporary database): the
// toolbar drives the state, and Ctrl+O runs the whole import into a new project.

#include "DatabaseWork.h"
#include "Fifo.h"
#include "LogCapture.h"
#include "QueueRoundTrip.h"
#include "Fakes.h"
#include "LiveWindow.h"
#include "TestSupport.h"
#include "app/AVPlayerVideoService.h"
#include "app/AppState.h"
#include "app/ImportFlow.h"
#include "app/LocalizationService.h"
#include "app/SidebarViewModel.h"
#include "app/WindowAlertPresenter.h"
#include "database/TranscriptRepository.h"
#include "views/main/WindowRules.h"
#include "model/Log.h"
#include "model/SubtitleService.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

using namespace kv;

namespace {

QStringList warnings;

// The machine has no sound server; the player's complaints about it are not the window's.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A loaded machine may also keep the video sink waiting; the sink says so without a category.
    // The application's own events (failures included) are its log, not warnings of the window's.
    if (type != QtDebugMsg && type != QtInfoMsg && !QByteArray(context.category).startsWith("qt.multimedia")
        && !kv::isEventLogCategory(context.category)
        && !message.startsWith(QLatin1String("Failed to start video surface")))
        warnings << message;
}

} // namespace

class TestWindowWiring : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TestLibrary> m_library;
    test::FakeImportService *m_importer = nullptr;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<ImportFlow> m_flow;
    std::unique_ptr<ImportFlow> m_libraryFlow;
    std::unique_ptr<SidebarViewModel> m_sidebar;
    std::unique_ptr<test::StudyViewModels> m_study;
    WindowAlertPresenter m_presenter;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    QQuickItem *item(const char *name)
    {
        auto *found = m_window->findChild<QQuickItem *>(QLatin1String(name));
        if (!found)
            qWarning("no item %s", name);
        return found;
    }

    // A list's rows are children of its content item only, not QObject children.
    QQuickItem *row(const char *prefix, const QUuid &id) const
    {
        return test::findItem(m_window, QLatin1String(prefix) + id.toString(QUuid::WithoutBraces));
    }

    // Chooses in the application the language that the system does not speak; returns its table.
    TextTable chooseTheOtherLanguage(LocalizationService &service)
    {
        const bool systemIsEnglish =
            TextTable::system().text("video.import") == TextTable(QStringLiteral("en")).text("video.import");
        service.setEngine(m_engine.get());
        service.setLanguage(systemIsEnglish ? QStringLiteral("zh-Hans") : QStringLiteral("en"));
        return TextTable(systemIsEnglish ? QStringLiteral("zh_CN") : QStringLiteral("en"));
    }

    void click(QQuickItem *target)
    {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }

private slots:
    void init()
    {
        warnings.clear();
        auto importer = std::make_unique<test::FakeImportService>();
        m_importer = importer.get();
        m_library = std::make_unique<test::TestLibrary>();
        m_state = m_library->startState(std::move(importer), test::PlayerEngine::real);
        m_flow = std::make_unique<ImportFlow>(*m_state, ImportFlow::toolbarNaming());
        m_libraryFlow = std::make_unique<ImportFlow>(*m_state, ImportFlow::libraryNaming());
        m_sidebar = std::make_unique<SidebarViewModel>(*m_state);
        m_study = std::make_unique<test::StudyViewModels>(m_library->database(), *m_state);

        qInstallMessageHandler(collectWarnings);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_window = test::loadMainWindow(*m_engine,
                                        {m_state.get(), m_sidebar.get(), m_flow.get(), m_libraryFlow.get(),
                                         &m_presenter, m_study.get()});
        QVERIFY(m_window);
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QVERIFY(test::waitForPanels(m_window));
    }

    void cleanup()
    {
        m_engine.reset();
        qInstallMessageHandler(nullptr);
        m_study.reset();
        m_flow.reset();
        m_sidebar.reset();
        m_state.reset();
        m_library.reset();
    }

    void loadsWithoutWarnings()
    {
        // One more frame and a pass through the queue: warnings of deferred bindings have come by then.
        QSignalSpy swapped(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        QVERIFY(swapped.wait(10000));
        QVERIFY(kvtest::roundTripThroughQueue());
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        QCOMPARE(m_window->size(), WindowRules::openingSize());
    }

    void togglesDriveTheState()
    {
        QQuickItem *left = item("leftPanelToggle");
        QQuickItem *projects = item("projectListColumn");
        QVERIFY(left && projects);
        click(left);
        QVERIFY(!m_state->showLeftPanels());
        QVERIFY(!projects->isVisible());
        m_state->setShowLeftPanels(true);
        QVERIFY(projects->isVisible());
        QVERIFY(left->property("isOn").toBool());
    }

    void ctrlOImportsIntoANewProject()
    {
        const VideoItem video = test::makeVideo(QStringLiteral("lecture"));
        m_importer->results.append(video);
        QSignalSpy finished(m_flow.get(), &ImportFlow::finished);
        QTest::keyClick(m_window, Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(m_state->projects().size(), 1);
        QCOMPARE(m_state->projects().first().name, TextTable::system().text("project.imported_video_name"));
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(video.id));

        // The new project and its video show selected in the columns; the video has no file,
        // so the player shows why it cannot play it.
        // The lists build their rows at their next layout.
        QTRY_VERIFY(row("videoRow_", video.id));
        QQuickItem *projectRow = row("projectRow_", m_state->projects().first().id);
        QQuickItem *videoRow = row("videoRow_", video.id);
        QVERIFY(projectRow);
        QVERIFY(projectRow->property("isSelected").toBool());
        QVERIFY(videoRow->property("isSelected").toBool());
        // The player says why once the selected video's details are in and its load of the
        // file has ended, off this thread.
        QTRY_VERIFY(item("playerErrorCard") && item("playerErrorCard")->isVisible());
        QCOMPARE(item("playerErrorText")->property("text").toString(), m_state->playerViewModel()->errorMessage());
        QVERIFY(!m_state->playerViewModel()->errorMessage().isEmpty());
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    void selectedVideoPlaysInThePane()
    {
        QTemporaryDir dir;
        const QString path = test::makeMedia(dir.path(), QStringLiteral("clip.mp4"), {.seconds = 2});
        QVERIFY(!path.isEmpty());
        const VideoItem video = test::makeVideo(QStringLiteral("clip"), path);
        m_importer->results.append(video);
        QSignalSpy finished(m_flow.get(), &ImportFlow::finished);
        QTest::keyClick(m_window, Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(finished.size(), 1);

        // The picture is made a piece at a time once the engine has started.
        QTRY_VERIFY(item("videoOutput"));
        QQuickItem *output = item("videoOutput");
        QTRY_VERIFY(output->isVisible());
        QVERIFY(!item("playerErrorCard")->isVisible());
        QCOMPARE(item("titleCapsule")->property("text").toString(), QStringLiteral("clip"));
        QCOMPARE(item("positionLabel")->property("text").toString(), QStringLiteral("00:00"));
        QTRY_COMPARE(item("durationLabel")->property("text").toString(), QStringLiteral("00:02"));
        click(item("bigPlayButton"));
        QVERIFY(m_state->playerViewModel()->isPlaying());
        // While playing the big button is gone; a click on the picture pauses.
        QVERIFY(!item("bigPlayButton")->isVisible());
        click(item("videoSurface"));
        QVERIFY(!m_state->playerViewModel()->isPlaying());
    }

    // Imports `title` over a 2 s clip named `file` and waits until the player holds it.
    VideoItem importPlaying(QTemporaryDir &dir, const QString &title, const QString &file)
    {
        const QString path = test::makeMedia(dir.path(), file, {.seconds = 2});
        if (path.isEmpty())
            qWarning("no clip made");
        const VideoItem video = test::makeVideo(title, path);
        m_importer->results.append(video);
        QSignalSpy finished(m_flow.get(), &ImportFlow::finished);
        QTest::keyClick(m_window, Qt::Key_O, Qt::ControlModifier);
        if (!QTest::qWaitFor([&] { return finished.size() == 1; }, 30000)
            || !QTest::qWaitFor([&] { return m_state->playerViewModel()->hasVideo(); }, 30000))
            qWarning("the clip did not load");
        return video;
    }

    QQuickItem *shown(const char *name) const { return test::findItem(m_window, QLatin1String(name)); }

    // The start screen names the video by its own title, not by its file's.
    void startScreenNamesTheVideoByItsTitle()
    {
        QTemporaryDir dir;
        importPlaying(dir, QStringLiteral("细胞分裂 Cells"), QStringLiteral("cells.mp4"));
        QCOMPARE(item("titleCapsule")->property("text").toString(), QStringLiteral("cells"));
        QTRY_VERIFY(shown("startTranscriptionView") && shown("startTranscriptionView")->isVisible());
        const QString description = shown("startDescription")->property("text").toString();
        QVERIFY2(description.contains(QStringLiteral("细胞分裂 Cells")), qPrintable(description));
    }

    // A new project leaves no video selected: the player lets go of the last video, which is
    // neither shown, nor played by Space, nor offered for transcription.
    void newProjectOffersNoTranscription()
    {
        QTemporaryDir dir;
        importPlaying(dir, QStringLiteral("第一课"), QStringLiteral("lesson.mp4"));
        QTRY_VERIFY(shown("startTranscriptionView")->isVisible());
        QVERIFY(kvtest::resultOf(m_state->createProject(QStringLiteral("新项目"), QString())));
        QVERIFY(!m_state->selectedVideo());
        QVERIFY(!m_state->playerViewModel()->hasVideo());
        QVERIFY(!m_state->playerViewModel()->playerService()->hasMedia());
        QCOMPARE(item("titleCapsule")->property("text").toString(), QString());
        QTRY_VERIFY(shown("noVideoSelectedView")->isVisible());
        QVERIFY(!shown("startTranscriptionView")->isVisible());
        QTest::keyClick(m_window, Qt::Key_Space);
        QVERIFY(!m_state->playerViewModel()->isPlaying());
        QVERIFY(!m_state->playerViewModel()->hasError());
    }

    // A failed import says why in an alert of its own; the video that plays keeps its picture,
    // its subtitle area and no error card. A cancelled pick says nothing.
    void aFailedImportIsSaidWithTheImport()
    {
        QTemporaryDir dir;
        const VideoItem playing = importPlaying(dir, QStringLiteral("第一课"), QStringLiteral("lesson.mp4"));
        PlayerViewModel &player = *m_state->playerViewModel();
        m_importer->results.append(VideoImportError::unsupportedFileType(QStringLiteral("文件不包含视频轨道")));
        QSignalSpy finished(m_flow.get(), &ImportFlow::finished);
        QTest::keyClick(m_window, Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(finished.size(), 1);

        QObject *alert = m_window->findChild<QObject *>(QStringLiteral("importFailureAlert"));
        QVERIFY(alert);
        QTRY_VERIFY(alert->property("visible").toBool());
        QCOMPARE(alert->property("message").toString(), QStringLiteral("不支持的视频格式：文件不包含视频轨道"));
        QVERIFY(!item("playerErrorCard")->isVisible());
        QVERIFY(player.hasVideo());
        QCOMPARE(player.currentVideo()->id, playing.id);
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(playing.id));
        QMetaObject::invokeMethod(alert, "close");
        QTRY_COMPARE(player.property("importError").toString(), QString());

        // The fake dialog answers a pick it has no result for with a cancel, which is said the
        // same way, in the cancel's own words.
        QTest::keyClick(m_window, Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(finished.size(), 2);
        QTRY_VERIFY(alert->property("visible").toBool());
        QCOMPARE(alert->property("message").toString(), QStringLiteral("用户取消了文件选择"));
        QVERIFY(!item("playerErrorCard")->isVisible());
        QVERIFY(player.hasVideo());
    }

    // A video whose file does not open (a FIFO, as a share that stalls) is selected in another
    // project while a video plays. From that moment the title, the panels and Transcribe are
    // about the selected video: the player says it is opening it and Space plays nothing, the
    // run is the selected video's, and Retry after the time-out names it for the whole wait.
    // The other video's stored transcript is left as it was.
    void aSelectedVideoWhoseFileIsHeld()
    {
        QTemporaryDir dir;
        const VideoItem playing = importPlaying(dir, QStringLiteral("第一课"), QStringLiteral("lesson.mp4"));
        const QUuid firstProject = m_state->selectedProjectID().value_or(QUuid());
        TranscriptRepository transcripts(m_library->database());
        Transcript kept;
        kept.id = QUuid::createUuid();
        kept.videoID = playing.id;
        kept.language = QStringLiteral("zh");
        kept.createdAt = kept.updatedAt = QDateTime::currentDateTime();
        kept.segments.append({QUuid::createUuid(), 0, 1.5, QStringLiteral("第一课的字幕"), 0.9, std::nullopt});
        const auto written = transcripts.replaceTranscript(kept, playing.id);
        QVERIFY2(written, written ? "" : qPrintable(written.error().description()));

        const QString fifo = dir.filePath(QStringLiteral("share.mp4"));
        QVERIFY(kvtest::makeFifo(fifo));
        // Lets the reads blocked in opening it end, however the test ends.
        const auto releaseFifo = qScopeGuard([&] { kvtest::releaseFifo(fifo); });
        const std::optional<Project> other =
            kvtest::resultOf(m_state->createProject(QStringLiteral("共享课程"), QString()));
        QVERIFY(other);
        const VideoItem held = test::makeVideo(QStringLiteral("共享的第二课"), fifo);
        QVERIFY(kvtest::resultOf(m_state->addVideoToCurrentProject(held)));

        PlayerViewModel &player = *m_state->playerViewModel();
        QTRY_VERIFY(row("projectRow_", firstProject));
        click(row("projectRow_", firstProject));
        QTRY_VERIFY(player.hasVideo() && player.currentVideo()->id == playing.id);
        player.togglePlayPause();
        QVERIFY(player.isPlaying());

        // The click on the other project selects its video; checked before the event loop runs.
        click(row("projectRow_", other->id));
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(held.id));
        QCOMPARE(item("titleCapsule")->property("text").toString(), held.title);
        QVERIFY(item("openingLabel") && item("openingLabel")->isVisible());
        QVERIFY(!player.hasVideo());
        QVERIFY(!player.isPlaying());
        QVERIFY(player.isLoading());
        QTest::keyClick(m_window, Qt::Key_Space);
        QVERIFY(!player.isPlaying());
        QVERIFY(!player.hasError());

        QTRY_VERIFY(shown("startTranscriptionView") && shown("startTranscriptionView")->isVisible());
        QVERIFY(shown("startDescription")->property("text").toString().contains(held.title));
        QCOMPARE(m_study->transcript.videoId(), held.id.toString(QUuid::WithoutBraces));
        QCOMPARE(m_study->chat.messages()->rowCount(), 0);

        LogCapture output;
        click(shown("startButton"));
        QTRY_VERIFY(!m_study->transcript.isTranscribing());
        const QStringList lines = output.finish();
        QVERIFY2(lines.contains(QStringLiteral("📹 videoItem: ") + held.title), qPrintable(lines.join(u'\n')));
        QVERIFY(!lines.contains(QStringLiteral("📹 videoItem: ") + playing.title));
        QCOMPARE(m_study->transcript.videoId(), held.id.toString(QUuid::WithoutBraces));

        // The file never answers: the player gives up after its bound and offers to retry.
        QTRY_VERIFY_WITH_TIMEOUT(player.canRetry() && !player.isLoading(), 60000);
        QCOMPARE(player.errorMessage(), QStringLiteral("视频加载超时"));
        QCOMPARE(item("titleCapsule")->property("text").toString(), held.title);
        click(item("retryButton"));
        QCOMPARE(item("titleCapsule")->property("text").toString(), held.title);
        QVERIFY(player.isLoading());
        QVERIFY(item("openingLabel") && item("openingLabel")->isVisible());
        QVERIFY(!item("playerErrorCard")->isVisible());

        const auto stored = transcripts.fetchTranscript(playing.id);
        QVERIFY(stored && *stored);
        QCOMPARE((*stored)->segments.size(), 1);
        QCOMPARE((*stored)->segments.first().text, QStringLiteral("第一课的字幕"));
        QVERIFY(!transcripts.fetchTranscript(held.id).valueOr(std::nullopt));
    }

    // With a long title the reason a run failed (here: no model) is in view at the common
    // window sizes.
    void failureReasonIsInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1296x810") << QSize(1296, 810);
        QTest::newRow("1440x900") << QSize(1440, 900);
    }

    void failureReasonIsInView()
    {
        QFETCH(QSize, size);
        m_window->resize(size);
        QTemporaryDir dir;
        const QString title = QStringLiteral("第十二讲 细胞分裂与减数分裂的全过程：从染色体复制到四个子细胞的形成 "
                                             "Cell division and meiosis, from chromosome copies to four cells");
        importPlaying(dir, title, QStringLiteral("lecture.mp4"));
        QTRY_VERIFY(shown("startButton") && shown("startButton")->isVisible());
        click(shown("startButton"));
        QQuickItem *failure = shown("startFailure");
        QTRY_VERIFY(failure->isVisible());
        QVERIFY(!failure->property("text").toString().isEmpty());
        QTRY_VERIFY(!m_study->transcript.isTranscribing());
        QQuickItem *screen = shown("startTranscriptionView");
        const QRectF area = screen->mapRectToScene(QRectF(0, 0, screen->width(), screen->height()))
                                .intersected(QRectF(QPointF(0, 0), QSizeF(m_window->size())));
        const QRectF reason = failure->mapRectToScene(QRectF(0, 0, failure->width(), failure->height()));
        QVERIFY2(area.contains(reason),
                 qPrintable(QStringLiteral("reason at %1,%2 %3x%4 outside %5,%6 %7x%8")
                                .arg(reason.x())
                                .arg(reason.y())
                                .arg(reason.width())
                                .arg(reason.height())
                                .arg(area.x())
                                .arg(area.y())
                                .arg(area.width())
                                .arg(area.height())));
    }

    // The toolbar speaks the in-app language; a project made by an import is named in the
    // system language whatever the in-app choice.
    void toolbarFollowsTheInAppLanguageButImportsTheSystemOne()
    {
        LocalizationService service;
        const TextTable table = chooseTheOtherLanguage(service);
        QTRY_COMPARE(item("importButton")->property("text").toString(), table.text("video.import"));
        QCOMPARE(item("importButton")->property("toolTipText").toString(), table.text("toolbar.import_video_help"));
        QCOMPARE(item("leftPanelToggle")->property("toolTipText").toString(), table.text("toolbar.show_left_panel"));
        QCOMPARE(item("rightPanelToggle")->property("toolTipText").toString(), table.text("toolbar.show_right_panel"));
        QCOMPARE(item("toolbarTitle")->property("text").toString(), table.text("app.title"));

        m_importer->results.append(test::makeVideo(QStringLiteral("lecture")));
        QSignalSpy finished(m_flow.get(), &ImportFlow::finished);
        QTest::keyClick(m_window, Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(m_state->projects().size(), 1);
        QCOMPARE(m_state->projects().first().name, TextTable::system().text("project.imported_video_name"));
        QVERIFY(m_state->projects().first().name != table.text("project.imported_video_name"));
    }

    // The subtitle editor speaks the in-app language, but the sample text on its preset
    // swatches is the system language's.
    void presetSwatchesKeepTheSystemLanguage()
    {
        LocalizationService service;
        const TextTable table = chooseTheOtherLanguage(service);
        QVERIFY(table.text("subtitle.short") != TextTable::system().text("subtitle.short"));
        m_state->playerViewModel()->setShowSubtitlePanel(true);
        QTRY_VERIFY(test::findItem(m_window, QStringLiteral("presetSwatchText0")));
        QTRY_COMPARE(test::findItem(m_window, QStringLiteral("presetName0"))->property("text").toString(),
                     table.text("subtitle.theme_dark"));
        for (int i = 0; i < 8; ++i) {
            QQuickItem *swatch = test::findItem(m_window, QStringLiteral("presetSwatchText%1").arg(i));
            QVERIFY(swatch);
            QCOMPARE(swatch->property("text").toString(), TextTable::system().text("subtitle.short"));
        }
    }

    // The video list's import names a project it creates in the in-app language, and an
    // import into a selected project keeps that project.
    void videoListImportFollowsTheInAppLanguage()
    {
        LocalizationService service;
        const TextTable table = chooseTheOtherLanguage(service);

        const VideoItem first = test::makeVideo(QStringLiteral("first"));
        m_importer->results.append(first);
        QSignalSpy finished(m_libraryFlow.get(), &ImportFlow::finished);
        click(item("videoListImportButton"));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(m_state->projects().size(), 1);
        QCOMPARE(m_state->projects().first().name, table.text("video.imported_project_name"));
        QCOMPARE(m_state->projects().first().description, table.text("video.imported_project_description"));
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(first.id));

        const VideoItem second = test::makeVideo(QStringLiteral("second"));
        m_importer->results.append(second);
        click(item("videoListImportButton"));
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(m_state->projects().size(), 1);
        QCOMPARE(m_state->selectedProjectID(), std::optional<QUuid>(m_state->projects().first().id));
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(second.id));
        // A cancelled pick changes nothing.
        click(item("videoListImportButton"));
        QTRY_COMPARE(finished.size(), 3);
        QCOMPARE(m_state->projects().size(), 1);
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(second.id));
    }

    void settingsButtonOpensTheSheet()
    {
        click(item("settingsButton"));
        QVERIFY(m_state->showingSettings());
        m_state->setShowingSettings(false);
        click(item("settingsButton"));
        QVERIFY(m_state->showingSettings());
    }
};

KV_APP_TEST_MAIN(TestWindowWiring)
#include "tst_window_wiring.moc"
