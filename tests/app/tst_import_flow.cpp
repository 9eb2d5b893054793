#include "DatabaseWork.h"
#include "Fakes.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "app/AppState.h"
#include "app/ImportFlow.h"
#include "app/LocalizationService.h"
#include "app/RecentProbes.h"
#include "model/TextTable.h"

#include <QSignalSpy>
#include <atomic>
#include <QTest>

using namespace kv;
using namespace kv::test;

// The import over the application's own state on a real database file: the open dialog
// (a fake import service) answers when the test says so.
class TestImportFlow : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestLibrary> m_library;
    FakeImportService *m_importer = nullptr;
    std::unique_ptr<AppState> m_state;

    static ImportFlow::ProjectNaming tagged()
    {
        return {[](const char *key) { return QStringLiteral("[tagged] ") + QLatin1String(key); },
                "project.imported_video_name", "project.imported_video_description"};
    }

private slots:
    void init()
    {
        m_library = std::make_unique<TestLibrary>();
        auto importer = std::make_unique<FakeImportService>();
        m_importer = importer.get();
        m_importer->holdAnswers = true;
        m_state = m_library->startState(std::move(importer));
    }

    void cleanup()
    {
        m_state.reset();
        m_library.reset();
    }

    void flow_data()
    {
        QTest::addColumn<bool>("projectSelected");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QString>("failing"); // the write that fails, if any
        QTest::newRow("no project, file picked") << false << true << QString();
        QTest::newRow("no project, cancelled") << false << false << QString();
        QTest::newRow("project selected, file picked") << true << true << QString();
        QTest::newRow("project selected, cancelled") << true << false << QString();
        QTest::newRow("project selected, not stored") << true << true << QStringLiteral("saveVideo");
        QTest::newRow("no project, project not stored") << false << true << QStringLiteral("createProject");
    }

    void flow()
    {
        QFETCH(bool, projectSelected);
        QFETCH(bool, picked);
        QFETCH(QString, failing);
        std::optional<QUuid> existing;
        if (projectSelected)
            existing =
                kvtest::resultOf(m_state->createProject(QStringLiteral("数学"), QString())).value_or(Project()).id;
        if (!failing.isEmpty())
            m_library->switches.fail(failing);

        ImportFlow flow(*m_state, tagged());
        QSignalSpy finished(&flow, &ImportFlow::finished);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        flow.start();
        // Nothing happens while the dialog is open.
        QCOMPARE(m_importer->calls, 1);
        QVERIFY(finished.isEmpty());
        QCOMPARE(m_state->projects().size(), projectSelected ? 1 : 0);

        const VideoItem video = makeVideo(QStringLiteral("lecture"));
        if (picked)
            m_importer->pending(video);
        else
            m_importer->pending(VideoImportError::fileSelectionCancelled());

        QTRY_COMPARE(finished.size(), 1);
        const bool stored = picked && failing.isEmpty();
        QCOMPARE(finished.first().first().toBool(), stored);
        // A cancel creates no project; a pick into no project creates one, named through the
        // lookup, unless the project could not be stored: then it is not listed and the
        // video goes nowhere.
        const bool newProject = !projectSelected && picked && failing != QLatin1String("createProject");
        QCOMPARE(m_state->projects().size(), (projectSelected || newProject) ? 1 : 0);
        if (newProject) {
            const Project &project = m_state->projects().first();
            QCOMPARE(project.name, QStringLiteral("[tagged] project.imported_video_name"));
            QCOMPARE(project.description, QStringLiteral("[tagged] project.imported_video_description"));
            QVERIFY(project.createdAt >= before && project.updatedAt >= project.createdAt);
            QVERIFY(!project.deletedAt);
            QVERIFY(m_library->projectRow(project.id)); // stored with its video
        }
        if (failing == QLatin1String("createProject")) {
            QVERIFY(!m_state->selectedProjectID());
            QCOMPARE(m_state->lastError(), QStringLiteral("项目未能保存：数据库错误: createProject failed"));
            QVERIFY(!m_library->switches.calls().contains(QStringLiteral("saveVideo")));
        }
        if (existing)
            QCOMPARE(m_state->projects().first().id, *existing);
        // A video that was not stored is neither listed nor selected; a cancel is said with the
        // import (never in the player), in its own words.
        QCOMPARE(m_state->currentProjectVideos().size(), stored ? 1 : 0);
        QCOMPARE(m_state->selectedVideoID() == std::optional<QUuid>(video.id), stored);
        if (!picked) {
            QVERIFY(!m_state->playerViewModel()->hasError());
            QCOMPARE(m_state->playerViewModel()->importError(), QStringLiteral("用户取消了文件选择"));
        }
        if (stored)
            QCOMPARE(m_library->storedVideos(m_state->projects().first().id).size(), 1);
    }

    // An import picks the video it has stored, as the toolbar's flow does in its last step (its
    // log lines say so); the pick of the video selected already stops nothing: a run of the
    // video before goes on, and its row still says so.
    void anImportPicksItsVideoAndStopsNothing()
    {
        QTemporaryDir dir;
        const QString clip = makeMedia(dir.path(), QStringLiteral("clip.mp4"));
        const Project project = m_library->storedProject(QStringLiteral("P"), 1, 1, clip);
        m_state = m_library->startState(std::make_unique<FakeImportService>());
        auto *importer = static_cast<FakeImportService *>(&m_state->playerViewModel()->importService());
        settle(m_state.get());
        const QUuid running = m_library->storedVideos(project.id).first().id;
        RecordingJob job;
        job.run(running);
        m_state->setAudioProcessingViewModel(&job);

        // The same file once more: a new video of its own.
        const VideoItem again = makeVideo(QStringLiteral("clip"), clip);
        importer->results.append(again);
        ImportFlow flow(*m_state, tagged());
        QSignalSpy finished(&flow, &ImportFlow::finished);
        LogCapture capture;
        flow.start();
        QTRY_COMPARE(finished.size(), 1);
        settle(m_state.get());
        const QStringList lines = capture.finish();
        const QString id = shortId(again.id);
        const QList<qsizetype> order = {
            lines.indexOf(QStringLiteral("✅ [AppState] 已选择新添加的视频")),
            lines.indexOf(QStringLiteral("🎯 AppState.selectVideo 被调用: ") + id),
            lines.indexOf(QStringLiteral("📊 AppState: selectedVideoID 已更新 ") + id + QStringLiteral(" -> ") + id),
            lines.indexOf(QStringLiteral("📹 AppState: 加载视频到播放器 -> clip")),
        };
        QVERIFY2(!order.contains(-1) && std::is_sorted(order.begin(), order.end()), qPrintable(lines.join('\n')));
        QCOMPARE(lines.filter(QStringLiteral("📹 AppState: 加载视频到播放器")).size(), 1); // loaded once
        QVERIFY(lines.filter(QStringLiteral("🔄 检测到视频切换")).isEmpty());
        QVERIFY(job.calls.isEmpty());
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(again.id));
        QCOMPARE(m_state->playerViewModel()->currentVideo()->id, again.id);
        const LibraryListModel *rows = m_state->property("currentProjectVideos").value<LibraryListModel *>();
        QCOMPARE(
            rows->get(rows->indexOf(running.toString(QUuid::WithoutBraces))).value(QStringLiteral("status")).toString(),
            QStringLiteral("in_progress"));
        m_state->setAudioProcessingViewModel(nullptr);
    }

    void laterImportsUseTheNewProject()
    {
        ImportFlow flow(*m_state, tagged());
        QSignalSpy finished(&flow, &ImportFlow::finished);
        flow.start();
        m_importer->pending(VideoImportError::fileSelectionCancelled()); // still no project
        QTRY_COMPARE(finished.size(), 1);
        for (const QString &title : {QStringLiteral("one"), QStringLiteral("two")}) {
            flow.start();
            m_importer->pending(makeVideo(title));
            QTRY_COMPARE(finished.size(), title == QLatin1String("one") ? 2 : 3);
        }
        QCOMPARE(m_state->projects().size(), 1); // the second import went into the project the first made
        QCOMPARE(m_state->currentProjectVideos().size(), 2);
    }

    void flowGoneBeforeTheDialogAnswers()
    {
        auto flow = std::make_unique<ImportFlow>(*m_state, tagged());
        flow->start();
        flow.reset();
        m_importer->pending(makeVideo(QStringLiteral("late")));
        // The player has its answer; the flow's, queued to a flow that is gone, is dropped.
        QTRY_VERIFY(!m_state->playerViewModel()->isLoading());
        QCoreApplication::processEvents();
        QVERIFY(m_state->projects().isEmpty());
    }

    // A real file goes through the import's checks and into the player reading it only once;
    // a file that changed since is read again.
    void importedFileIsProbedOnce()
    {
        QTemporaryDir media;
        const QString clip = makeMedia(media.path(), QStringLiteral("lecture.mp4"), {.seconds = 2});
        QVERIFY(!clip.isEmpty());
        auto *dialog = new FileImporterService(nullptr, [](const char *key) { return QString::fromLatin1(key); });
        auto reads = std::make_shared<std::atomic<int>>(0);
        TestLibrary library({.read = [reads](const QString &path) {
            ++*reads;
            return probeMedia(path);
        }});
        std::unique_ptr<AppState> state =
            library.startState(std::make_unique<FilePickerVideoImportService>(dialog, library.probes()));
        dialog->setParent(state.get());
        ImportFlow flow(*state, tagged());
        QSignalSpy finished(&flow, &ImportFlow::finished);

        // The open dialog, as the window shows it: the user picks the clip.
        connect(
            dialog, &FileImporterService::presentRequested, this, [&] { dialog->choose(QUrl::fromLocalFile(clip)); },
            Qt::QueuedConnection);
        flow.start();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY2(finished.first().first().toBool(), qPrintable(state->playerViewModel()->errorMessage()));
        QTRY_VERIFY(state->playerViewModel()->hasVideo());
        QCOMPARE(state->playerViewModel()->videoTitle(), QStringLiteral("lecture"));
        QCOMPARE(reads->load(), 1);

        // Rewritten meanwhile (another length): the player reads it again.
        QVERIFY(QFile::remove(clip));
        QVERIFY(!makeMedia(media.path(), QStringLiteral("lecture.mp4"), {.seconds = 3}).isEmpty());
        state->selectVideo(state->selectedVideoID());
        QTRY_COMPARE(reads->load(), 2);
        QTRY_VERIFY(std::abs(state->playerViewModel()->duration() - 3.0) < 0.2);
    }

    // The toolbar names the new project in the system language, the video list in the in-app one.
    void namingOfEachImport_data()
    {
        QTest::addColumn<bool>("toolbar");
        QTest::newRow("toolbar") << true;
        QTest::newRow("video list") << false;
    }
    void namingOfEachImport()
    {
        QFETCH(bool, toolbar);
        const bool systemIsEnglish = systemText("video.import") == TextTable(QStringLiteral("en")).text("video.import");
        LocalizationService language;
        language.setCurrentLanguage(systemIsEnglish ? SupportedLanguage::chinese : SupportedLanguage::english);
        const TextTable inApp(systemIsEnglish ? QStringLiteral("zh_CN") : QStringLiteral("en"));

        ImportFlow flow(*m_state, toolbar ? ImportFlow::toolbarNaming() : ImportFlow::libraryNaming());
        flow.start();
        m_importer->pending(makeVideo(QStringLiteral("lecture")));
        QTRY_COMPARE(m_state->projects().size(), 1);
        const Project &project = m_state->projects().first();
        const QString expectedName =
            toolbar ? systemText("project.imported_video_name") : inApp.text("video.imported_project_name");
        const QString expectedDescription = toolbar ? systemText("project.imported_video_description")
                                                    : inApp.text("video.imported_project_description");
        QCOMPARE(project.name, expectedName);
        QCOMPARE(project.description, expectedDescription);
        // The tables hold these texts, and the two languages differ.
        QVERIFY(!project.name.contains(QLatin1Char('.')));
        if (!toolbar)
            QVERIFY(project.name != TextTable::system().text("video.imported_project_name")
                    || project.description != TextTable::system().text("video.imported_project_description"));
    }
};

KV_APP_TEST_MAIN(TestImportFlow)
#include "tst_import_flow.moc"
