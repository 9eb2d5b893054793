#pragma once

#include "app/LibraryListModels.h"
#include "app/LibraryRows.h"
#include "model/VideoItem.h"

#include <QObject>
#include <QVariantMap>
#include <optional>

namespace kv {

class AppState;
struct LibraryChange;

// The project column: search, the new-project and edit-project dialogs, and the delete
// confirmation text. It holds no projects of its own; they are the application state's.
class SidebarViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool showNewProjectDialog READ showNewProjectDialog WRITE setShowNewProjectDialog NOTIFY
                   showNewProjectDialogChanged)
    Q_PROPERTY(QString newProjectName READ newProjectName WRITE setNewProjectName NOTIFY newProjectNameChanged)
    Q_PROPERTY(QString newProjectDescription READ newProjectDescription WRITE setNewProjectDescription NOTIFY
                   newProjectDescriptionChanged)
    Q_PROPERTY(kv::ProjectRow editingProject READ editingProjectRow NOTIFY editingProjectChanged)
    Q_PROPERTY(bool showEditProjectDialog READ showEditProjectDialog WRITE setShowEditProjectDialog NOTIFY
                   showEditProjectDialogChanged)
    Q_PROPERTY(kv::LibraryListModel *filteredProjects READ filteredProjectsModel CONSTANT)
    // A name is typed and no creation is being stored.
    Q_PROPERTY(bool canCreateProject READ canCreateProject NOTIFY canCreateProjectChanged)

public:
    explicit SidebarViewModel(AppState &appState, QObject *parent = nullptr);

    AppState &appState() const { return m_appState; }

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool showNewProjectDialog() const { return m_showNewProjectDialog; }
    void setShowNewProjectDialog(bool show);
    QString newProjectName() const { return m_newProjectName; }
    void setNewProjectName(const QString &name);
    QString newProjectDescription() const { return m_newProjectDescription; }
    void setNewProjectDescription(const QString &description);
    const std::optional<Project> &editingProject() const { return m_editingProject; }
    void setEditingProject(const std::optional<Project> &project);
    bool showEditProjectDialog() const { return m_showEditProjectDialog; }
    void setShowEditProjectDialog(bool show);

    // The application state's projects whose name or description contains the search text,
    // ignoring letter case; all of them for an empty search. Order kept.
    QList<Project> filteredProjects() const;
    bool canCreateProject() const;

    // Creates the typed project. The form is emptied once it is stored; one that could not be
    // stored keeps what was typed for another try (the state's alert says why).
    Q_INVOKABLE void createProject();
    void updateProject(const Project &edited);
    Q_INVOKABLE void resetNewProjectForm();
    std::optional<QString> deleteConfirmationMessage(const QUuid &projectId) const;

    // QML forms: open the edit dialog on a project, save it with the edited texts,
    // and the confirmation text ("" when no project has that id).
    Q_INVOKABLE void editProject(const QString &projectId);
    Q_INVOKABLE void saveEditedProject(const QString &name, const QString &description);
    Q_INVOKABLE QString deleteConfirmationMessage(const QString &projectId) const;
    // The edit dialog went away, however it closed: no project is being edited.
    Q_INVOKABLE void dismissEditProjectDialog();

signals:
    void searchTextChanged();
    void showNewProjectDialogChanged();
    void newProjectNameChanged();
    void newProjectDescriptionChanged();
    void editingProjectChanged();
    void showEditProjectDialogChanged();
    void canCreateProjectChanged();

private:
    ProjectRow editingProjectRow() const;
    bool matchesSearch(const Project &project) const;
    void libraryEdited(const LibraryChange &change);
    LibraryListModel *filteredProjectsModel() const { return m_filtered; }
    const Project *findProject(const QUuid &projectId) const;

    AppState &m_appState;
    QString m_searchText;
    bool m_showNewProjectDialog = false;
    bool m_creatingProject = false;
    QString m_newProjectName;
    QString m_newProjectDescription;
    std::optional<Project> m_editingProject;
    bool m_showEditProjectDialog = false;
    ProjectListModel *m_filtered;
};

} // namespace kv
