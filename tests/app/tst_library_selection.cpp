/*
 * Drives a real selection and store over a test library's database and checks which project and
 * video end up selected. Each test writes its rows first, then calls start(), which builds the
 * store and the selection, loads, and waits until the store is complete. From there the tests act
 * on the selection directly or change the store and pass the news on, and compare the IDs, the
 * signals and the video list model. The library, store and selection are shared fixture members,
 * built in that order and torn down in reverse for every data row.
 */
#include "DatabaseWork.h"
#include "Fakes.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "app/LibrarySelection.h"
#include "app/LibraryStore.h"

#include <QSignalSpy>

using namespace kv;
using namespace kv::test;
using kvtest::finished;
using kvtest::resultOf;

// The selection over a library store, with no player or job: which project and video it
// names after a read, a pick of a project and a removal, and the selected project's rows.
class TestLibrarySelection : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestLibrary> m_library;
    // Declared before the selection, which is built on a reference to it, so the selection is also
    // destroyed first by default.
    std::unique_ptr<LibraryStore> m_store;
    std::unique_ptr<LibrarySelection> m_selection;

    TestLibrary &library() { return *m_library; }
    QList<VideoItem> storedVideos(const QUuid &projectId) { return m_library->storedVideos(projectId); }

    // A smaller daysAgo makes a newer project, which decides its place in the store's newest-first
    // list. The videos are titled with the project's name and a number from 1, so the first video
    // of "P1" is "P11".
    Project storedProject(const QString &name, int daysAgo, int videoCount)
    {
        return library().storedProject(name, daysAgo, videoCount);
    }

    // A store and its selection, settled after each read as the state settles it.
    LibrarySelection &start()
    {
        m_store = std::make_unique<LibraryStore>(library().database(), library().repositories());
        m_selection = std::make_unique<LibrarySelection>(*m_store);
        checkModel(m_selection->videoListModel());
        // Connected before load(), so that the first read already settles the selection; without
        // it no project would be picked at the start.
        connect(m_store.get(), &LibraryStore::libraryRead, m_selection.get(), &LibrarySelection::settle);
        m_store->load();
        // The macro leaves its function with a plain return on failure, which a function returning
        // a reference can't do, hence the lambda. A timeout therefore fails the test but still
        // lets start() return.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_store->isComplete(), 60000); }();
        return *m_selection;
    }

private slots:
    void init() { m_library = std::make_unique<TestLibrary>(); }

    void cleanup()
    {
        // The selection goes before the store it refers to, and the store before the library whose
        // database it uses.
        m_selection.reset();
        m_store.reset();
        m_library.reset();
    }

    void settlesAfterARead_data()
    {
        QTest::addColumn<QList<int>>("videoCounts"); // oldest project first
        QTest::addColumn<int>("selected"); // index into videoCounts, -1 for none
        QTest::addColumn<bool>("videoSelected");
        QTest::addColumn<QStringList>("logLines");
        QTest::newRow("empty library") << QList<int>{} << -1 << false
                                       << QStringList{
                                              "ℹ️ [AppState] 数据库中没有项目，等待用户创建"};
        // P0 is stored as two days old and P1 as one day old, so P1 at index 1 is the newest and
        // its first video is selected.
        QTest::newRow("newest project has videos")
            << QList<int>{1, 2} << 1 << true
            << QStringList{"📍 [AppState] 选择第一个项目: P1", "📍 [AppState] 选择第一个视频: P11"};
        // The older project's two videos are not used as a fallback: the empty newest project
        // stays selected, with no video.
        QTest::newRow("newest project has none")
            << QList<int>{2, 0} << 1 << false << QStringList{"📍 [AppState] 选择第一个项目: P1"};
    }
    void settlesAfterARead()
    {
        QFETCH(QList<int>, videoCounts);
        QFETCH(int, selected);
        QFETCH(bool, videoSelected);
        QFETCH(QStringList, logLines);
        QList<Project> made;
        for (int i = 0; i < videoCounts.size(); ++i)
            made << storedProject(QStringLiteral("P%1").arg(i), videoCounts.size() - i, videoCounts.at(i));
        // Capturing begins after the rows are stored and before start(), so it covers the lines
        // logged during the first read.
        LogCapture capture;
        LibrarySelection &selection = start();
        const QStringList lines = capture.finish();
        for (const QString &line : logLines)
            QVERIFY2(lines.contains(line), qPrintable(line));
        QCOMPARE(selection.projectID(), selected < 0 ? std::nullopt : std::optional<QUuid>(made.at(selected).id));
        QCOMPARE(selection.video() != nullptr, videoSelected);
        if (videoSelected)
            QCOMPARE(selection.videoID(), std::optional<QUuid>(storedVideos(made.at(selected).id).first().id));
        QCOMPARE(selection.videoListModel()->count(), selected < 0 ? 0 : videoCounts.at(selected));

        // A read again keeps the selection, even a video that is gone meanwhile.
        if (videoSelected) {
            const QUuid video = *selection.videoID();
            // Deleted through a repository of its own, behind the store's back, so the store
            // learns of it only from the next read. The ID then stays set while video() returns
            // null.
            QVERIFY(VideoRepository(library().database()).deleteVideo(video));
            QVERIFY(finished(m_store->syncFromDatabase()));
            QCOMPARE(selection.projectID(), std::optional<QUuid>(made.at(selected).id));
            QCOMPARE(selection.videoID(), std::optional<QUuid>(video));
            QVERIFY(!selection.video());
        }
    }

    void selectProjectMovesTheVideoSelection_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("videoSelectedBefore");
        QTest::addColumn<QString>("expectedVideo");
        QTest::newRow("project with videos") << "other" << true << "first of other";
        QTest::newRow("empty project") << "empty" << true << "none";
        // With no video selected beforehand, none is picked, although the target project has two.
        QTest::newRow("no video selected") << "other" << false << "none";
        QTest::newRow("holds the selected video") << "current" << true << "unchanged";
    }
    void selectProjectMovesTheVideoSelection()
    {
        QFETCH(QString, target);
        QFETCH(bool, videoSelectedBefore);
        QFETCH(QString, expectedVideo);
        const Project other = storedProject(QStringLiteral("other"), 3, 2);
        const Project empty = storedProject(QStringLiteral("empty"), 2, 0);
        const Project current = storedProject(QStringLiteral("current"), 1, 1);
        LibrarySelection &selection = start();
        // start() has selected the only video of "current", the newest project, so this row has to
        // clear it first.
        if (!videoSelectedBefore)
            selection.setVideoID(std::nullopt);
        const auto before = selection.videoID();
        const QUuid id = target == QLatin1String("other") ? other.id
            : target == QLatin1String("empty")            ? empty.id
                                                          : current.id;
        // Created after start(), so the project picked by the first read isn't counted. Selecting
        // the current project again must emit nothing.
        QSignalSpy projectChanged(&selection, &LibrarySelection::projectIDChanged);
        selection.selectProject(id);
        QCOMPARE(selection.projectID(), std::optional<QUuid>(id));
        QCOMPARE(projectChanged.size(), target == QLatin1String("current") ? 0 : 1);
        if (expectedVideo == QLatin1String("none"))
            QVERIFY(!selection.videoID());
        else if (expectedVideo == QLatin1String("unchanged"))
            QCOMPARE(selection.videoID(), before);
        else
            QCOMPARE(selection.videoID(), std::optional<QUuid>(storedVideos(other.id).first().id));
        QCOMPARE(selection.videoListModel()->count(), int(selection.currentProjectVideos().size()));
    }

    void projectRemoved_data()
    {
        QTest::addColumn<int>("selected"); // index in the store's list (newest first)
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("expected"); // index in the list before, -1 none
        QTest::addColumn<bool>("videoKept");
        // The list is P0, P1, P2. Taking out P1 leaves P0, P2, and the selection moves to the
        // first one left, P0 at index 0.
        QTest::newRow("the selected project") << 1 << 1 << 0 << false;
        // With P0 taken out, P1 is first; the expected index is 1 because it counts in the list
        // before the removal.
        QTest::newRow("the first, selected") << 0 << 0 << 1 << false;
        QTest::newRow("another project") << 1 << 2 << 1 << true;
    }
    void projectRemoved()
    {
        QFETCH(int, selected);
        QFETCH(int, removed);
        QFETCH(int, expected);
        QFETCH(bool, videoKept);
        for (int i = 0; i < 3; ++i)
            storedProject(QStringLiteral("P%1").arg(i), i + 1, 1);
        LibrarySelection &selection = start();
        // A copy, since takeOutProject() shortens the store's own list and the row's indexes refer
        // to the full one.
        const QList<Project> before = m_store->projects();
        // Each project has one video, so one is selected before the removal in every row, and
        // losing it can be told from never having had it.
        selection.selectProject(before.at(selected).id);
        m_store->takeOutProject(before.at(removed).id);
        // Called once the store no longer lists the project, so a replacement is chosen from those
        // left. The flag says whether the removed project was the selected one.
        selection.projectRemoved(before.at(removed).id, selected == removed);
        QCOMPARE(selection.projectID(), std::optional<QUuid>(before.at(expected).id));
        QCOMPARE(selection.videoID().has_value(), videoKept);
    }

    // The video list shows the selected project's videos: an edit there changes its row, one
    // elsewhere changes none, and the selected video's late details are announced.
    void rowsFollowTheSelectedProject()
    {
        const Project older = storedProject(QStringLiteral("older"), 2, 2);
        storedProject(QStringLiteral("newer"), 1, 1);
        LibrarySelection &selection = start();
        selection.selectProject(older.id);
        LibraryListModel *rows = selection.videoListModel();
        QCOMPARE(rows->count(), 2);
        QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
        QSignalSpy announced(&selection, &LibrarySelection::changed);

        // Taken from the second video, so the edit must show in row 1 of the model, with a single
        // dataChanged.
        VideoItem edited = m_store->find(older.id)->videos.at(1);
        edited.title = QStringLiteral("renamed");
        QVERIFY(resultOf(m_store->updateVideo(edited, older.id)));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rows->get(1).value(QStringLiteral("title")).toString(), QStringLiteral("renamed"));
        QVERIFY(announced.size() >= 1);

        // The first project is "newer", which isn't selected, so the count of changed rows must
        // stay at 1.
        VideoItem elsewhere = m_store->projects().first().videos.first();
        elsewhere.title = QStringLiteral("elsewhere");
        QVERIFY(resultOf(m_store->updateVideo(elsewhere, m_store->projects().first().id)));
        QCOMPARE(changed.size(), 1);

        // Its project removed, the selected video leaves the list with it.
        m_store->takeOutProject(older.id);
        selection.projectRemoved(older.id, true);
        // The one row left is the video of "newer", now the selected project, yet that video isn't
        // selected automatically.
        QCOMPARE(rows->count(), 1);
        QVERIFY(!selection.videoID());
    }
};

KV_APP_TEST_MAIN(TestLibrarySelection)
#include "tst_library_selection.moc"
