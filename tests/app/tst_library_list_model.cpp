/*
 * Checks the list models behind the project, video and sidebar lists by comparing both the rows
 * they end up with and the change signals they send on the way. The early tests turn short specs
 * such as "a1 b2" into rows, feed them to a model through a callback, then call refresh or syncRow
 * and read the result back as the same kind of text. A model gets its first refresh before the
 * spies and checkers that judge a change are attached, so the initial fill is not counted. The
 * last test drives the same models through AppState on a stored library and compares the logged
 * signals with the rows each edit may touch.
 */
#include "DatabaseWork.h"
#include "Fakes.h"
#include "TestSupport.h"

#include "app/AppState.h"
#include "app/LibraryListModels.h"
#include "app/SidebarViewModel.h"

#include <QAbstractItemModelTester>
#include <QMetaProperty>
#include <QSignalSpy>

using namespace kv;
using namespace kv::test;

// Every change a model announces, in order: "inserted 2", "removed 0", "moved 3 to 0",
// "changed 1", "reset" or "layout".
class ChangeLog : public QObject
{
public:
    // Kept in signal order, because the position in each entry is only meaningful after the
    // entries before it have been applied.
    QStringList entries;

    // Recording starts at construction, so a log is created after the setup whose signals should
    // not count. The log itself is the context object of each connection, so destroying it ends
    // the recording, and the model may safely outlive it.
    explicit ChangeLog(QAbstractItemModel *model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { add(QStringLiteral("inserted"), first, last); });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { add(QStringLiteral("removed"), first, last); });
        // The destination is logged as Qt reports it, numbered before the row is taken out. Row 0
        // going to the end of three rows therefore reads "moved 0 to 3", although it finishes at
        // row 2.
        connect(model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int, const QModelIndex &, int to) {
                    entries << QStringLiteral("moved %1 to %2").arg(first).arg(to);
                });
        // The list of changed roles is not logged, only the rows.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &top, const QModelIndex &bottom) {
                    add(QStringLiteral("changed"), top.row(), bottom.row());
                });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { entries << QStringLiteral("reset"); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { entries << QStringLiteral("layout"); });
    }
    // Gives an empty string when nothing was announced, which is what the tests compare with to
    // demand silence.
    QString text() const { return entries.join(QStringLiteral(", ")); }

private:
    // A range is written with both ends and a single row with one number, so one signal for three
    // rows, "inserted 0-2", cannot be mistaken for "inserted 0, inserted 1, inserted 2".
    void add(const QString &what, int first, int last)
    {
        entries << (first == last ? QStringLiteral("%1 %2").arg(what).arg(first)
                                  : QStringLiteral("%1 %2-%3").arg(what).arg(first).arg(last));
    }
};

// The list's own diff against Qt's model checker: every refresh must announce removals,
// insertions, moves and changes that add up to the new source, and never reset.
class TestLibraryListModel : public QObject
{
    Q_OBJECT

    // "a1" is the video with identity "a" whose title is version 1.
    static QList<VideoRow> rowsOf(const QString &spec)
    {
        QList<VideoRow> rows;
        // Skipping empty parts makes the empty spec an empty list rather than one row with an
        // empty identity.
        for (const QString &item : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            VideoRow row;
            // The identity is one character and the title is the whole item. "b1" and "b2" are
            // thus the same video with different content, while "a1" and "b1" are different
            // videos.
            row.videoId = item.left(1);
            row.title = item;
            rows.append(row);
        }
        return rows;
    }

    // The titles as a view reads them: through the role the delegates bind to.
    static QString shown(const VideoListModel &model)
    {
        // Looked up by name because role numbers are the model's own choice. As titles carry
        // identity and version, joining them gives back the spec, and one text comparison covers
        // order, identity and content.
        const int title = model.roleNames().key("title");
        QStringList items;
        for (int row = 0; row < model.rowCount(); ++row)
            items << model.data(model.index(row), title).toString();
        return items.join(QLatin1Char(' '));
    }

    // Every field of a row reads back under the role of the same name, and no role is left over.
    template <typename Row> static void rolesMatchFields(const Row &row)
    {
        // The callback refers to the caller's row, which outlives this local model.
        RowListModel<Row> model([&] { return QList<Row>{row}; });
        model.refresh();
        const QMetaObject &fields = Row::staticMetaObject;
        const QHash<int, QByteArray> roles = model.roleNames();
        // Equal sizes, together with the lookup of each field below, rule out a role that has no
        // field behind it.
        QCOMPARE(roles.size(), fields.propertyCount());
        for (int i = 0; i < fields.propertyCount(); ++i) {
            const QMetaProperty field = fields.property(i);
            const int role = roles.key(field.name(), -1);
            // The lookup yields -1 for a field without a role, which fails here with the field's
            // name as the message. Roles must also lie above Qt::UserRole, so that they stay apart
            // from Qt's built-in ones.
            QVERIFY2(role > Qt::UserRole, field.name());
            QCOMPARE(model.data(model.index(0), role), field.readOnGadget(&row));
        }
        // get() returns the row as a map from name to value, so it must hold one entry for each
        // role.
        QCOMPARE(model.get(0).size(), roles.size());
    }

private slots:
    void rolesAreTheRowFields()
    {
        ProjectRow project;
        project.projectId = QStringLiteral("p");
        project.name = QStringLiteral("Name");
        project.description = QStringLiteral("Description");
        // The two dates differ so that a mix-up between the createdAt and updatedAt roles shows up
        // as a wrong value.
        project.createdAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        project.updatedAt = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
        project.videoCount = 3;
        rolesMatchFields(project);
        // A failed QCOMPARE inside the helper returns from the helper only, so this function has
        // to stop by itself before it goes on to the video row.
        if (QTest::currentTestFailed())
            return;

        VideoRow video;
        video.videoId = QStringLiteral("v");
        video.title = QStringLiteral("Title");
        video.duration = 61.5;
        video.durationText = QStringLiteral("01:01");
        video.progress = 0.25;
        // Differs from audioExtractionStatus below, so the two status roles cannot be swapped
        // unnoticed.
        video.status = QStringLiteral("completed");
        video.audioExtractionStatus = QStringLiteral("failed");
        video.fileURL = QUrl::fromLocalFile(QStringLiteral("/videos/v.mp4"));
        video.hasTranscript = true;
        video.hasSummary = true;
        video.createdAt = QDateTime::fromSecsSinceEpoch(3000, Qt::UTC);
        rolesMatchFields(video);
    }

    void refreshFollowsTheSource_data()
    {
        // Qt Test runs this function first and then calls the test of the same name once per row.
        // Values are streamed in the order the columns are added.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("first rows") << ""
                                    << "a1 b1 c1";
        QTest::newRow("all removed") << "a1 b1 c1"
                                     << "";
        QTest::newRow("appended") << "a1 b1"
                                  << "a1 b1 c1 d1";
        QTest::newRow("prepended") << "c1 d1"
                                   << "a1 b1 c1 d1";
        QTest::newRow("removed from the middle") << "a1 b1 c1 d1"
                                                 << "a1 d1";
        QTest::newRow("changed in place") << "a1 b1 c1"
                                          << "a1 b2 c1";
        QTest::newRow("moved to the front") << "a1 b1 c1 d1"
                                            << "d1 a1 b1 c1";
        QTest::newRow("moved to the end") << "a1 b1 c1 d1"
                                          << "b1 c1 d1 a1";
        QTest::newRow("reversed") << "a1 b1 c1 d1 e1"
                                  << "e1 d1 c1 b1 a1";
        // The outer rows trade places and both get new titles, so a move has to be combined with a
        // content change for the same row.
        QTest::newRow("swapped and changed") << "a1 b1 c1"
                                             << "c2 b1 a2";
        // One refresh has to do all four kinds of change: c and e go, f and g arrive, d moves
        // ahead of b with a new title, and a ends up last.
        QTest::newRow("everything at once") << "a1 b1 c1 d1 e1"
                                            << "f1 d2 b1 g1 a1";
        QTest::newRow("replaced entirely") << "a1 b1"
                                           << "c1 d1 e1";
    }
    void refreshFollowsTheSource()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QString source = before;
        // The callback reads the local string by reference, so assigning to it later stands for an
        // edit of the library that the model learns of at its next refresh.
        VideoListModel model([&] { return rowsOf(source); });
        model.refresh();
        // Attached to the filled model, the checker then follows the second refresh and fails the
        // test if a signal disagrees with the row count or the data at that moment.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counts(&model, &LibraryListModel::countChanged);
        QCOMPARE(shown(model), before);

        source = after;
        model.refresh();
        QCOMPARE(shown(model), after);
        QCOMPARE(model.count(), rowsOf(after).size());
        QCOMPARE(resets.count(), 0);
        // Required only when the sizes differ. "reversed", for example, keeps five rows and makes
        // no demand on countChanged here.
        if (rowsOf(before).size() != rowsOf(after).size())
            QVERIFY(!counts.isEmpty());

        // A refresh with nothing new announces nothing.
        QSignalSpy anything(&model, &QAbstractItemModel::layoutChanged);
        // Both spies are created after the refresh that brought the new rows, so they see only the
        // repeated one.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.refresh();
        QCOMPARE(shown(model), after);
        QVERIFY(anything.isEmpty() && changed.isEmpty());
    }

    // A list that comes or goes as a whole is one insertion or one removal, not one per row
    // (a view would otherwise build its delegates once per row); other changes stay row by row.
    void wholeListsAreAnnouncedAtOnce_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("announced");
        QTest::newRow("first rows") << ""
                                    << "a1 b1 c1"
                                    << "inserted 0-2";
        QTest::newRow("all removed") << "a1 b1 c1"
                                     << ""
                                     << "removed 0-2";
        // The two lists share no identity, so nothing can be kept: the old rows leave as one block
        // and the new ones arrive as another.
        QTest::newRow("replaced entirely") << "a1 b1"
                                           << "c1 d1 e1"
                                           << "removed 0-1, inserted 0-2";
        // Because b survives, the rows are handled singly: a leaves row 0, b slides up to it, and
        // c is inserted behind it at row 1.
        QTest::newRow("one row kept") << "a1 b1"
                                      << "b1 c1"
                                      << "removed 0, inserted 1";
    }
    void wholeListsAreAnnouncedAtOnce()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, announced);
        QString source = before;
        VideoListModel model([&] { return rowsOf(source); });
        model.refresh();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ChangeLog log(&model);
        QSignalSpy counts(&model, &LibraryListModel::countChanged);
        source = after;
        model.refresh();
        QCOMPARE(log.text(), announced);
        QCOMPARE(shown(model), after);
        // countChanged comes once per refresh, not once per step, and stays silent when the size
        // is the same afterwards. "replaced entirely" goes from 2 to 3 rows and expects one
        // signal; "one row kept" goes from 2 to 2 and expects none, despite a removal and an
        // insertion.
        QCOMPARE(counts.count(), rowsOf(before).size() == rowsOf(after).size() ? 0 : 1);
    }

    // One row brought in line after an edit of that row alone: only it is announced, and
    // the source is not read.
    void syncRowAnnouncesOnlyThatRow_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("value"); // "" when the row is no longer listed
        // The row's index in the finished list, so for a move it counts places after the row has
        // left its old one. It is -1 when the row is to be removed.
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("announced");
        QTest::newRow("changed in place") << "a1 b1 c1"
                                          << "b"
                                          << "b2" << 1 << "a1 b2 c1"
                                          << "changed 1";
        // Syncing a row that equals the one already shown must not send dataChanged.
        QTest::newRow("unchanged") << "a1 b1 c1"
                                   << "b"
                                   << "b1" << 1 << "a1 b1 c1"
                                   << "";
        QTest::newRow("inserted in the middle") << "a1 c1"
                                                << "b"
                                                << "b1" << 1 << "a1 b1 c1"
                                                << "inserted 1";
        QTest::newRow("appended") << "a1 b1"
                                  << "c"
                                  << "c1" << 2 << "a1 b1 c1"
                                  << "inserted 2";
        // Position 9 in a list of two rows is brought down to the end, giving an insertion at row
        // 2.
        QTest::newRow("appended past the end") << "a1 b1"
                                               << "c"
                                               << "c1" << 9 << "a1 b1 c1"
                                               << "inserted 2";
        QTest::newRow("into an empty list") << ""
                                            << "a"
                                            << "a1" << 0 << "a1"
                                            << "inserted 0";
        QTest::newRow("removed") << "a1 b1 c1"
                                 << "b"
                                 << "" << -1 << "a1 c1"
                                 << "removed 1";
        // Removing an identity the list does not hold is allowed and does nothing.
        QTest::newRow("removed, not listed") << "a1 c1"
                                             << "b"
                                             << "" << -1 << "a1 c1"
                                             << "";
        // The move comes first and the change second, so the change names the new row 0 and not
        // the old row 3. Both signals are needed, since a move alone does not tell a view that the
        // content differs.
        QTest::newRow("moved up and changed") << "a1 b1 c1 d1"
                                              << "d"
                                              << "d2" << 0 << "d2 a1 b1 c1"
                                              << "moved 3 to 0, changed 0";
        // The position asked for is 2, yet the signal says 3: in the numbering before the move, a
        // is placed in front of d, which is row 3.
        QTest::newRow("moved down") << "a1 b1 c1 d1"
                                    << "a"
                                    << "a1" << 2 << "b1 c1 a1 d1"
                                    << "moved 0 to 3";
        QTest::newRow("moved to the end") << "a1 b1 c1"
                                          << "a"
                                          << "a1" << 2 << "b1 c1 a1"
                                          << "moved 0 to 3";
    }
    void syncRowAnnouncesOnlyThatRow()
    {
        QFETCH(QString, before);
        QFETCH(QString, id);
        QFETCH(QString, value);
        QFETCH(int, position);
        QFETCH(QString, after);
        QFETCH(QString, announced);
        int reads = 0;
        // Counts how often the source is read. The callback keeps returning the rows from before
        // the edit, so a model that re-read it could not arrive at the expected list either.
        VideoListModel model([&] {
            ++reads;
            return rowsOf(before);
        });
        model.refresh();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ChangeLog log(&model);
        QSignalSpy counts(&model, &LibraryListModel::countChanged);

        // An empty value becomes nullopt, meaning that the row is gone. Otherwise the spec holds
        // exactly one item, and its identity must match the id passed beside it.
        model.syncRow(id, value.isEmpty() ? std::nullopt : std::optional(rowsOf(value).first()), position);
        QCOMPARE(shown(model), after);
        QCOMPARE(log.text(), announced);
        QCOMPARE(counts.count(), rowsOf(before).size() == rowsOf(after).size() ? 0 : 1);
        // The one read is the refresh that filled the model.
        QCOMPARE(reads, 1);
    }

    // Each edit of the library through the state announces, in each list, the rows it
    // touched and no other: the edited project's row (its count and date change with its
    // videos) and the edited video's row. The selection stays unless the edit selects.
    void stateEditsAnnounceOnlyTheirRows_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("projects"); // {p}: the edited project's row before the edit
        QTest::addColumn<QString>("videos"); // {v}: the edited video's row before the edit
        QTest::addColumn<bool>("selectionKept");
        QTest::newRow("project renamed") << "rename project"
                                         << "changed {p}"
                                         << "" << true;
        QTest::newRow("selected project renamed") << "rename selected project"
                                                  << "changed {p}"
                                                  << "" << true;
        // The deleted project is not the selected one, so the video list has nothing to announce.
        QTest::newRow("project deleted") << "delete project"
                                         << "removed {p}"
                                         << "" << true;
        // The new project becomes the selected one and has no videos, so the three rows of the
        // previous project leave the video list in a single removal.
        QTest::newRow("project added") << "add project"
                                       << "inserted 3"
                                       << "removed 0-2" << false;
        QTest::newRow("video imported") << "import video"
                                        << "changed {p}"
                                        << "inserted 3" << false;
        QTest::newRow("video updated") << "update video"
                                       << "changed {p}"
                                       << "changed {v}" << true;
        // The deleted video is not the selected one, which is why the selection can be expected to
        // survive.
        QTest::newRow("video deleted") << "delete video"
                                       << "changed {p}"
                                       << "removed {v}" << true;
        QTest::newRow("video progress") << "progress"
                                        << "changed {p}"
                                        << "changed {v}" << true;
    }
    void stateEditsAnnounceOnlyTheirRows()
    {
        QFETCH(QString, edit);
        QFETCH(QString, projects);
        QFETCH(QString, videos);
        QFETCH(bool, selectionKept);
        // Comes before the library and the state are created, so that they start with the user
        // folders already redirected.
        isolateUserFolders();
        TestLibrary library;
        QList<Project> stored;
        for (int i = 0; i < 3; ++i) {
            Project project = library.storeProject(
                makeProject(QStringLiteral("project %1").arg(i), QDateTime::currentDateTime().addDays(-i)));
            // The first two projects get three videos and the last gets none. They are kept in
            // stored, which lets the test name projects and videos without asking the state.
            for (int v = 0; v < (i == 2 ? 0 : 3); ++v)
                project.videos << library.storeVideo(project.id,
                                                     makeVideo(QStringLiteral("video %1.%2").arg(i).arg(v)));
            stored << project;
        }
        const std::unique_ptr<AppState> state = library.startState();
        // Holds a reference to the state, so it is declared after it and destroyed before it.
        SidebarViewModel sidebar(*state);
        const Project selected = stored.at(0);
        state->selectProject(selected.id);
        // The middle video is selected while the edits use the last one, so an edit that wrongly
        // moved the selection would be noticed.
        state->selectVideo(selected.videos.at(1).id);
        // Fetched as properties by name, the way QML bindings reach them, and handled through the
        // common base class because project and video rows differ in type.
        auto *projectList = state->property("projects").value<LibraryListModel *>();
        auto *videoList = state->property("currentProjectVideos").value<LibraryListModel *>();
        auto *sidebarList = sidebar.property("filteredProjects").value<LibraryListModel *>();
        QCOMPARE(projectList->count(), 3);
        QCOMPARE(videoList->count(), 3);
        // Each checker is a child of the list it watches and is deleted with it.
        for (LibraryListModel *list : {projectList, videoList, sidebarList})
            new QAbstractItemModelTester(list, QAbstractItemModelTester::FailureReportingMode::QtTest, list);
        // Created after the selection calls, so filling the video list is not part of the log.
        ChangeLog projectLog(projectList), videoLog(videoList), sidebarLog(sidebarList);
        const auto text = [](const QUuid &id) { return id.toString(QUuid::WithoutBraces); };

        QUuid project = selected.id;
        QUuid video = selected.videos.at(2).id;
        // These two edits aim at a project that is not selected. "rename selected project" is
        // deliberately left out and keeps the default, the selected one.
        if (edit == QLatin1String("rename project") || edit == QLatin1String("delete project"))
            project = stored.at(1).id;
        // Rows are looked up before the edit, since a deleted row could not be found afterwards
        // and the expected texts use the old positions.
        const int projectRow = projectList->indexOf(text(project));
        const int videoRow = videoList->indexOf(text(video));
        QVERIFY(projectRow >= 0 && videoRow >= 0);

        // Matches both rename cases, which differ only in the project chosen above. The project is
        // copied, so the state's own data changes only through updateProject.
        if (edit.startsWith(QLatin1String("rename"))) {
            Project renamed = *std::find_if(state->projects().cbegin(), state->projects().cend(),
                                            [&](const Project &p) { return p.id == project; });
            renamed.name = QStringLiteral("renamed");
            QVERIFY(kvtest::resultOf(state->updateProject(renamed)));
        } else if (edit == QLatin1String("delete project")) {
            state->deleteProject(project);
        } else if (edit == QLatin1String("add project")) {
            QVERIFY(kvtest::resultOf(state->createProject(QStringLiteral("new"), QString())));
        } else if (edit == QLatin1String("import video")) {
            QVERIFY(kvtest::resultOf(state->addVideoToCurrentProject(makeVideo(QStringLiteral("imported")))));
        } else if (edit == QLatin1String("update video")) {
            // Uses the row in the list as an index into the state's videos, which relies on both
            // having the same order.
            VideoItem changed = state->currentProjectVideos().at(videoRow);
            changed.title = QStringLiteral("changed");
            QVERIFY(kvtest::resultOf(state->updateVideo(changed)));
        } else if (edit == QLatin1String("delete video")) {
            QVERIFY(kvtest::resultOf(state->deleteVideo(video)));
        } else if (edit == QLatin1String("progress")) {
            QVERIFY(kvtest::resultOf(state->updateVideoProgress(video, 0.5)));
        }
        // Also covers deleteProject, whose outcome is not checked in its own branch.
        QCOMPARE(state->lastError(), QString());

        // Takes the pattern by value because replace() edits the string in place. With the edited
        // project at row 1, "changed {p}" becomes "changed 1", and a pattern without placeholders,
        // such as "inserted 3", passes through as it is.
        const auto expected = [&](QString pattern) {
            return pattern.replace(QStringLiteral("{p}"), QString::number(projectRow))
                .replace(QStringLiteral("{v}"), QString::number(videoRow));
        };
        QCOMPARE(projectLog.text(), expected(projects));
        // The sidebar's filtered list must announce the same changes as the full project list.
        QCOMPARE(sidebarLog.text(), expected(projects));
        QCOMPARE(videoLog.text(), expected(videos));
        if (selectionKept) {
            QCOMPARE(state->selectedProjectID(), std::optional(selected.id));
            QCOMPARE(state->selectedVideoID(), std::optional(selected.videos.at(1).id));
        }
        // What the lists show is what a fresh read of the state would list.
        for (LibraryListModel *list : {projectList, videoList, sidebarList}) {
            // A new log for each list, so the entries of the edit itself do not count. If the edit
            // had left a row stale, missing or out of place, this refresh would have to announce
            // the correction.
            ChangeLog again(list);
            list->refresh();
            QCOMPARE(again.text(), QString());
        }
    }
};

// The test class carries Q_OBJECT inside a .cpp file, so its generated moc code has to be included
// here, after the class definition.
KV_APP_TEST_MAIN(TestLibraryListModel)
#include "tst_library_list_model.moc"
