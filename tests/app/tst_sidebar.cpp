/*
 * Drives the sidebar's view model over an application state started from a small stored library,
 * and checks searching, creating, deleting and editing projects. Before each test three projects
 * are stored, the state is started from them and the view model is built on that state. The tests
 * call the view model's setters and actions, then read the outcome from the state, the view model
 * or its Qt properties. Project writes finish later, so their results are awaited with the QTRY
 * macros, while the dialog closing on a save is checked without waiting.
 */
#include "DatabaseWork.h"
#include "Fakes.h"
#include "TestSupport.h"

#include "app/AVPlayerVideoService.h"
#include "app/AppState.h"
#include "app/SidebarViewModel.h"

#include <QSignalSpy>

using namespace kv;
using namespace kv::test;

class TestSidebar : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestLibrary> m_library;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<SidebarViewModel> m_sidebar;

    // Writes straight to the library and not through the state, so init has to call it before
    // startState. The age in days sets the project's date, which decides its place in the list.
    void addStored(const QString &name, const QString &description, int videos, int daysAgo)
    {
        Project project = makeProject(name, QDateTime::currentDateTime().addDays(-daysAgo));
        project.description = description;
        m_library->storeProject(project);
        for (int i = 0; i < videos; ++i)
            m_library->storeVideo(project.id, makeVideo(QStringLiteral("v")));
    }

    QStringList names(const QList<Project> &projects) const
    {
        QStringList list;
        for (const Project &project : projects)
            list << project.name;
        return list;
    }

private slots:
    void init()
    {
        m_library = std::make_unique<TestLibrary>();
        // The word algebra is in one project's name and, in capitals, in another's description, so
        // a single search can reach both. The video counts 3, 0 and 1 come back in the deletion
        // texts and in the edited row.
        addStored(QStringLiteral("Linear Algebra"), QStringLiteral("matrices"), 3, 3);
        addStored(QStringLiteral("Cooking"), QStringLiteral("ALGEBRA of taste"), 0, 2);
        addStored(QStringLiteral("History"), QString(), 1, 1);
        m_state = m_library->startState();
        m_sidebar = std::make_unique<SidebarViewModel>(*m_state);
        checkModel(m_sidebar->property("filteredProjects").value<LibraryListModel *>());
    }

    void cleanup()
    {
        // Reverse of the order in init: the view model goes before the state it was built on, and
        // the state before the library that started it.
        m_sidebar.reset();
        m_state.reset();
        m_library.reset();
    }

    void filter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // Dates 1, 2 and 3 days back give this order, newest first, although init stores the
        // oldest first.
        QTest::newRow("empty search keeps all in order") << "" << QStringList{"History", "Cooking", "Linear Algebra"};
        QTest::newRow("upper case finds lower case") << "HISTORY" << QStringList{"History"};
        // Cooking matches only through its description "ALGEBRA of taste". It comes first because
        // matches keep the list's order, 2 days old before 3.
        QTest::newRow("name or description") << "algebra" << QStringList{"Cooking", "Linear Algebra"};
        // The leading blank is part of what is searched for. No stored name or description has a
        // blank before "cooking", so even the project of that name is not found.
        QTest::newRow("untrimmed") << " cooking" << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        m_sidebar->setSearchText(search);
        QCOMPARE(names(m_sidebar->filteredProjects()), expected);
        auto *model = m_sidebar->property("filteredProjects").value<LibraryListModel *>();
        // The list for C++ callers and the model behind the property have to agree after each
        // search, also when nothing is left.
        QCOMPARE(model->count(), expected.size());
    }

    void blankNameCreatesNothing()
    {
        m_sidebar->setShowNewProjectDialog(true);
        m_sidebar->setNewProjectName(QStringLiteral("  \n \t"));
        m_sidebar->setNewProjectDescription(QStringLiteral("kept"));
        QVERIFY(!m_sidebar->canCreateProject());
        // Called although canCreateProject is false: the action itself has to refuse a blank name,
        // not only the button. The dialog stays open and the description is kept.
        m_sidebar->createProject();
        QCOMPARE(m_state->projects().size(), 3);
        QVERIFY(m_sidebar->showNewProjectDialog());
        QCOMPARE(m_sidebar->newProjectDescription(), QStringLiteral("kept"));
    }

    void createTrimsSelectsAndResets()
    {
        m_sidebar->setShowNewProjectDialog(true);
        m_sidebar->setNewProjectName(QStringLiteral("  Physics \n"));
        m_sidebar->setNewProjectDescription(QStringLiteral(" waves "));
        QVERIFY(m_sidebar->canCreateProject());
        m_sidebar->createProject();
        QTRY_COMPARE(m_state->projects().size(), 4);
        // The new project is looked for at the end of the list, although the projects loaded in
        // init stand newest first.
        const Project &created = m_state->projects().last();
        QCOMPARE(created.name, QStringLiteral("Physics"));
        QCOMPARE(created.description, QStringLiteral("waves"));
        QCOMPARE(m_state->selectedProjectID(), std::optional<QUuid>(created.id));
        QVERIFY(m_sidebar->newProjectName().isEmpty());
        QVERIFY(m_sidebar->newProjectDescription().isEmpty());
        QVERIFY(!m_sidebar->showNewProjectDialog());
        QVERIFY(m_sidebar->canCreateProject() == false); // the form is empty again
    }

    // A creation that could not be stored keeps what was typed, so the user can try again
    // once the alert is read; a second click while the first is being stored makes nothing.
    void failedCreationKeepsWhatWasTyped()
    {
        m_library->switches.fail(QStringLiteral("createProject"));
        m_sidebar->setShowNewProjectDialog(true);
        m_sidebar->setNewProjectName(QStringLiteral("Physics"));
        m_sidebar->setNewProjectDescription(QStringLiteral("waves"));
        // Made after the name is typed, so the change to true that typing brings is not counted
        // below.
        QSignalSpy canCreate(m_sidebar.get(), &SidebarViewModel::canCreateProjectChanged);
        // The database's thread is busy (as under another process's lock) while the user clicks twice.
        kvtest::HeldDatabaseThread held(m_library->database().dbQueue());
        m_sidebar->createProject();
        QVERIFY(!m_sidebar->canCreateProject());
        // The first creation is still waiting for the held thread, so this click has to be
        // ignored. The count of createProject calls further down shows that only one reached the
        // store.
        m_sidebar->createProject();
        // Has to come before the wait below: the creation cannot run while the thread is held, and
        // no error would ever arrive.
        held.release();
        QTRY_VERIFY(!m_state->lastError().isEmpty());
        QCOMPARE(m_state->lastError(), QStringLiteral("项目未能保存：数据库错误: createProject failed"));
        QCOMPARE(m_library->switches.calls().filter(QStringLiteral("createProject")).size(), 1);
        QCOMPARE(m_state->projects().size(), 3);
        QCOMPARE(m_sidebar->newProjectName(), QStringLiteral("Physics"));
        QCOMPARE(m_sidebar->newProjectDescription(), QStringLiteral("waves"));
        QVERIFY(m_sidebar->canCreateProject());
        // One change to false when the creation starts and one back to true when it fails. The
        // ignored click adds none.
        QCOMPARE(canCreate.count(), 2);

        m_library->switches.clear();
        // Nothing is typed again: the retry works from the text the failed attempt left in the
        // form.
        m_sidebar->createProject();
        QTRY_COMPARE(m_state->projects().size(), 4);
        QCOMPARE(m_state->projects().last().name, QStringLiteral("Physics"));
        QVERIFY(m_sidebar->newProjectName().isEmpty());
    }

    void deleteConfirmation_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("expected");
        QTest::newRow("without videos") << "Cooking"
                                        << "确定要删除项目 \"Cooking\" 吗？";
        QTest::newRow("with videos") << "Linear Algebra"
                                     << "确定要删除项目 \"Linear Algebra\" 吗？\n\n警告：这将同时删除项目中的 3 "
                                        "个视频，包括相关的转录和摘要数据。";
        QTest::newRow("unknown id") << ""
                                    << "";
    }
    void deleteConfirmation()
    {
        QFETCH(QString, project);
        QFETCH(QString, expected);
        // A random id that belongs to no project. In the "unknown id" row the empty name matches
        // nothing, so this id stays and the answer must be no text at all, not an empty one.
        QUuid id = QUuid::createUuid();
        for (const Project &p : m_state->projects()) {
            if (p.name == project)
                id = p.id;
        }
        const auto text = m_sidebar->deleteConfirmationMessage(id);
        QCOMPARE(text.has_value(), !expected.isEmpty());
        QCOMPARE(text.value_or(QString()), expected);
    }

    // QML reads the project being edited as a typed row; none open reads as an empty row.
    void editingProjectReadsAsARow()
    {
        QCOMPARE(m_sidebar->property("editingProject").value<ProjectRow>(), ProjectRow());
        const Project &project = m_state->projects().first();
        m_sidebar->editProject(project.id.toString());
        const QVariant value = m_sidebar->property("editingProject");
        // Compares the stored type itself, since value<ProjectRow>() would hand back a default row
        // for a variant of some unrelated type.
        QCOMPARE(value.metaType(), QMetaType::fromType<ProjectRow>());
        const auto row = value.value<ProjectRow>();
        // editProject was given the id in braces, as QUuid::toString() writes it by default, but
        // the row carries it without them. Comparing the two texts directly would fail.
        QCOMPARE(row.projectId, project.id.toString(QUuid::WithoutBraces));
        QCOMPARE(row.name, QStringLiteral("History"));
        QCOMPARE(row.videoCount, 1);
        m_sidebar->dismissEditProjectDialog();
        QCOMPARE(m_sidebar->property("editingProject").value<ProjectRow>(), ProjectRow());
    }

    void updateClosesTheDialogAtOnceEvenWhenTheWriteFails()
    {
        m_library->switches.fail(QStringLiteral("updateProjectFields"));
        m_sidebar->editProject(m_state->projects().first().id.toString());
        QVERIFY(m_sidebar->showEditProjectDialog());
        QVERIFY(m_sidebar->editingProject());
        m_sidebar->saveEditedProject(QStringLiteral(" Renamed "), QString());
        // Checked without waiting: the dialog closes before the result of the write is known. The
        // failure then shows only in lastError, and the project keeps its old name.
        QVERIFY(!m_sidebar->showEditProjectDialog());
        QVERIFY(!m_sidebar->editingProject());
        QTRY_VERIFY(!m_state->lastError().isEmpty());
        QCOMPARE(m_state->projects().first().name, QStringLiteral("History"));

        m_library->switches.clear();
        m_sidebar->editProject(m_state->projects().first().id.toString());
        m_sidebar->saveEditedProject(QStringLiteral(" Renamed "), QStringLiteral("d"));
        QTRY_COMPARE(m_state->projects().first().name, QStringLiteral("Renamed"));
        // Saving the edited fields must leave the project's videos alone; History was stored with
        // one.
        QCOMPARE(m_state->projects().first().videos.size(), 1);
    }
};

KV_APP_TEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
