#include "Fakes.h"
#include "TestSupport.h"
#include "app/AVPlayerVideoService.h"
#include "app/AppState.h"
#include "app/ImportFlow.h"
#include "app/LocalizationService.h"
#include "model/SubtitleService.h"

#include <QSignalSpy>
#include <QTest>

using namespace kv;

namespace {

// Records the calls in order; the open dialog answers when the test says so.
struct FakeTarget : ImportFlowTarget
{
    std::function<void(std::optional<VideoItem>)> pendingDialog;
    bool selected = false;
    bool storeFails = false;
    QList<Project> addedProjects;
    QStringList calls;

    void importVideo(std::function<void(std::optional<VideoItem>)> done) override
    {
        calls << "importVideo";
        pendingDialog = std::move(done);
    }
    bool hasSelectedProject() const override { return selected; }
    void addProject(const Project &project) override
    {
        calls << "addProject";
        addedProjects << project;
        selected = true;
    }
    void addVideoToCurrentProject(const VideoItem &video, std::function<void(bool)> done) override
    {
        calls << "addVideo:" + video.title;
        done(!storeFails);
    }
    void selectVideo(const QUuid &id) override { calls << "selectVideo:" + id.toString(); }
};

QString taggedSystemText(const char *key)
{
    return QStringLiteral("[system] ") + QLatin1String(key);
}

} // namespace

class TestImportFlow : public QObject
{
    Q_OBJECT
private slots:
    void flow_data()
    {
        QTest::addColumn<bool>("projectSelected");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<bool>("newProject");
        QTest::addColumn<bool>("storeFails");
        QTest::newRow("no project, file picked") << false << true << true << false;
        QTest::newRow("no project, cancelled") << false << false << false << false;
        QTest::newRow("project selected, file picked") << true << true << false << false;
        QTest::newRow("project selected, cancelled") << true << false << false << false;
        QTest::newRow("project selected, not stored") << true << true << false << true;
    }

    void flow()
    {
        QFETCH(bool, projectSelected);
        QFETCH(bool, picked);
        QFETCH(bool, newProject);
        QFETCH(bool, storeFails);

        FakeTarget target;
        target.selected = projectSelected;
        target.storeFails = storeFails;
        ImportFlow flow(target, taggedSystemText);
        QSignalSpy finished(&flow, &ImportFlow::finished);

        const QDateTime before = QDateTime::currentDateTimeUtc();
        flow.start();
        QCOMPARE(target.calls, QStringList{"importVideo"}); // nothing happens while the dialog is open
        QVERIFY(finished.isEmpty());

        VideoItem video;
        video.id = QUuid::createUuid();
        video.title = QStringLiteral("lecture");
        target.pendingDialog(picked ? std::optional<VideoItem>(video) : std::nullopt);

        QStringList expected{"importVideo"};
        if (newProject)
            expected << "addProject";
        if (picked)
            expected << "addVideo:lecture";
        if (picked && !storeFails)
            expected << "selectVideo:" + video.id.toString(); // a video that was not stored is not selected
        QCOMPARE(target.calls, expected);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), picked && !storeFails);

        QCOMPARE(target.addedProjects.size(), newProject ? 1 : 0);
        if (newProject) {
            const Project &project = target.addedProjects.first();
            QVERIFY(!project.id.isNull());
            QCOMPARE(project.name, QStringLiteral("[system] project.imported_video_name"));
            QCOMPARE(project.description, QStringLiteral("[system] project.imported_video_description"));
            QVERIFY(project.createdAt >= before && project.updatedAt >= project.createdAt);
            QVERIFY(!project.deletedAt);
            QVERIFY(project.videos.isEmpty());
        }
    }

    void laterImportsUseTheNewProject()
    {
        FakeTarget target;
        ImportFlow flow(target, taggedSystemText);
        flow.start();
        target.pendingDialog(std::nullopt); // cancelled: still no project
        flow.start();
        VideoItem video;
        video.id = QUuid::createUuid();
        target.pendingDialog(video);
        flow.start();
        target.pendingDialog(video);
        QCOMPARE(target.addedProjects.size(), 1); // the second import went into the project the first made
    }

    void flowGoneBeforeTheDialogAnswers()
    {
        FakeTarget target;
        auto flow = std::make_unique<ImportFlow>(target, taggedSystemText);
        flow->start();
        flow.reset();
        VideoItem video;
        target.pendingDialog(video);
        QCOMPARE(target.calls, QStringList{"importVideo"});
    }
};

// The same flow over the application's own state, with the library kept in memory.
class TestImportIntoAppState : public QObject
{
    Q_OBJECT
    test::FakeLibraryStore *m_store = nullptr;
    test::FakeImportService *m_importer = nullptr;
    test::FakeSubtitleStore m_subtitles;
    std::unique_ptr<AppState> m_state;

private slots:
    void init()
    {
        auto store = std::make_unique<test::FakeLibraryStore>();
        m_store = store.get();
        auto importer = std::make_unique<test::FakeImportService>();
        m_importer = importer.get();
        auto *player = new PlayerViewModel(std::make_unique<AVPlayerVideoService>(), std::move(importer), m_subtitles,
                                           std::make_unique<DefaultSubtitleService>());
        m_state = std::make_unique<AppState>(std::move(store), player);
        QTest::qWait(50); // the first library read
    }

    void cleanup() { m_state.reset(); }

    void emptyLibraryGetsAProjectInTheSystemLanguage()
    {
        const VideoItem video = test::makeVideo(QStringLiteral("lecture"));
        m_importer->results.append(video);
        AppStateImportTarget target(*m_state);
        ImportFlow flow(target, [](const char *key) { return TextTable::system().text(key); });
        QSignalSpy finished(&flow, &ImportFlow::finished);
        flow.start();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(finished.first().first().toBool());

        QCOMPARE(m_state->projects().size(), 1);
        const Project &project = m_state->projects().first();
        QCOMPARE(project.name, TextTable::system().text("project.imported_video_name"));
        QVERIFY(project.name != QLatin1String("project.imported_video_name")); // the table holds the text
        QCOMPARE(project.description, TextTable::system().text("project.imported_video_description"));
        QCOMPARE(m_state->selectedProjectID(), std::optional<QUuid>(project.id));
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(video.id));
        QCOMPARE(m_store->videos.value(project.id).size(), 1);
    }

    void cancelledImportChangesNothing()
    {
        AppStateImportTarget target(*m_state);
        ImportFlow flow(target, [](const char *key) { return QString::fromLatin1(key); });
        QSignalSpy finished(&flow, &ImportFlow::finished);
        flow.start(); // no prepared result: the fake answers with a cancel
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!finished.first().first().toBool());
        QVERIFY(m_state->projects().isEmpty());
        QVERIFY(m_store->rows.isEmpty());
    }

    void videoGoesIntoTheSelectedProject()
    {
        const Project existing = m_state->createProject(QStringLiteral("数学"), QString());
        const VideoItem video = test::makeVideo(QStringLiteral("lecture"));
        m_importer->results.append(video);
        AppStateImportTarget target(*m_state);
        ImportFlow flow(target, [](const char *key) { return QString::fromLatin1(key); });
        QSignalSpy finished(&flow, &ImportFlow::finished);
        flow.start();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(m_state->projects().size(), 1);
        QCOMPARE(m_store->videos.value(existing.id).size(), 1);
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(video.id));
    }
};

int main(int argc, char **argv)
{
    test::isolateUserFolders();
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kelvarion"));
    QCoreApplication::setApplicationName(QStringLiteral("kelvarion"));
    TestImportFlow flow;
    TestImportIntoAppState state;
    return QTest::qExec(&flow, argc, argv) | QTest::qExec(&state, argc, argv);
}
#include "tst_import_flow.moc"
