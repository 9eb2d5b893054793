#include "app/ImportFlow.h"

#include <QSignalSpy>
#include <QTest>

using namespace kv;

namespace {

// Records the calls in order; the open dialog answers when the test says so.
struct FakeTarget : ImportFlowTarget
{
    std::function<void(std::optional<VideoItem>)> pendingDialog;
    bool selected = false;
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
    void addVideoToCurrentProject(const VideoItem &video, std::function<void()> done) override
    {
        calls << "addVideo:" + video.title;
        done();
    }
    void selectVideo(const QUuid &id) override { calls << "selectVideo:" + id.toString(); }
};

QString systemText(const char *key)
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
        QTest::newRow("no project, file picked") << false << true << true;
        QTest::newRow("no project, cancelled") << false << false << false;
        QTest::newRow("project selected, file picked") << true << true << false;
        QTest::newRow("project selected, cancelled") << true << false << false;
    }

    void flow()
    {
        QFETCH(bool, projectSelected);
        QFETCH(bool, picked);
        QFETCH(bool, newProject);

        FakeTarget target;
        target.selected = projectSelected;
        ImportFlow flow(target, systemText);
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
            expected << "addVideo:lecture" << "selectVideo:" + video.id.toString();
        QCOMPARE(target.calls, expected);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), picked);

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
        ImportFlow flow(target, systemText);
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
        auto flow = std::make_unique<ImportFlow>(target, systemText);
        flow->start();
        flow.reset();
        VideoItem video;
        target.pendingDialog(video);
        QCOMPARE(target.calls, QStringList{"importVideo"});
    }
};

QTEST_GUILESS_MAIN(TestImportFlow)
#include "tst_import_flow.moc"
