/*
 * Turns the application state's projects into the filtered rows of the project column and runs the
 * create, edit and delete-confirmation steps. Rows reach the list model by two paths: a full
 * refresh through the closure it was given, and a single-row sync when the state reports a change
 * to one project. Both paths use matchesSearch, so their rows and order must agree. Creation is
 * asynchronous and guarded by a flag, while an edit works on a copy held from editProject until it
 * is saved or dismissed.
 */
#include "app/SidebarViewModel.h"

#include "app/AppState.h"
#include "app/Assign.h"
#include "app/LibraryListModels.h"
#include "model/Deliver.h"

#include <QLocale>

namespace kv {

SidebarViewModel::SidebarViewModel(AppState &appState, QObject *parent)
    : QObject(parent)
    , m_appState(appState)
    , m_filtered(new ProjectListModel([this] { return toRows(filteredProjects(), &projectRow); }, this))
{
    connect(&m_appState, &AppState::libraryEdited, this, &SidebarViewModel::libraryEdited);
    connect(this, &SidebarViewModel::searchTextChanged, m_filtered, &LibraryListModel::refresh);
    // The first fill: the search text is still empty here, so every project is listed.
    m_filtered->refresh();
}

void SidebarViewModel::setSearchText(const QString &text)
{
    if (assign(m_searchText, text))
        emit searchTextChanged();
}

void SidebarViewModel::setShowNewProjectDialog(bool show)
{
    if (assign(m_showNewProjectDialog, show))
        emit showNewProjectDialogChanged();
}

void SidebarViewModel::setNewProjectName(const QString &name)
{
    // The name decides two properties. The second signal goes out on each name change, even from
    // "a" to "ab", where canCreateProject keeps its value.
    if (!assign(m_newProjectName, name))
        return;
    emit newProjectNameChanged();
    emit canCreateProjectChanged();
}

void SidebarViewModel::setNewProjectDescription(const QString &description)
{
    if (assign(m_newProjectDescription, description))
        emit newProjectDescriptionChanged();
}

void SidebarViewModel::setEditingProject(const std::optional<Project> &project)
{
    // Stored and signalled without a comparison, so clearing an edit that is already cleared still
    // emits the signal.
    m_editingProject = project;
    emit editingProjectChanged();
}

void SidebarViewModel::setShowEditProjectDialog(bool show)
{
    if (assign(m_showEditProjectDialog, show))
        emit showEditProjectDialogChanged();
}

bool SidebarViewModel::matchesSearch(const Project &project) const
{
    if (m_searchText.isEmpty())
        return true;
    const QLocale locale;
    // Both sides must be lowered by the same locale for contains to ignore case: "MO" finds
    // "Demo". The text is not trimmed, so a search for one space finds only names or descriptions
    // with a space in them.
    const QString needle = locale.toLower(m_searchText);
    return locale.toLower(project.name).contains(needle) || locale.toLower(project.description).contains(needle);
}

QList<Project> SidebarViewModel::filteredProjects() const
{
    const QList<Project> &all = m_appState.projects();
    if (m_searchText.isEmpty())
        return all;
    QList<Project> matching;
    for (const Project &project : all) {
        if (matchesSearch(project))
            matching.append(project);
    }
    return matching;
}

void SidebarViewModel::libraryEdited(const LibraryChange &change)
{
    // A change that names no project may touch any row, so the whole list is rebuilt.
    if (!change.projectId)
        return m_filtered->refresh();
    // Its place among the listed projects is the number of matching projects before it.
    int position = 0;
    const Project *edited = nullptr;
    for (const Project &project : m_appState.projects()) {
        if (project.id == *change.projectId) {
            edited = &project;
            break;
        }
        if (matchesSearch(project))
            ++position;
    }
    // With A, B and C in the state and a search that matches A and C, an edit of C arrives here
    // with position 1. If C no longer matches, or was removed and so never found, the row is
    // passed as nullopt instead.
    const bool listed = edited && matchesSearch(*edited);
    m_filtered->syncRow(change.projectId->toString(QUuid::WithoutBraces),
                        listed ? std::optional(projectRow(*edited)) : std::nullopt, position);
}

bool SidebarViewModel::canCreateProject() const
{
    return !m_creatingProject && !m_newProjectName.trimmed().isEmpty();
}

void SidebarViewModel::createProject()
{
    if (!canCreateProject())
        return;
    // A second click while the first is being stored would make the project twice.
    m_creatingProject = true;
    emit canCreateProjectChanged();
    // Kept exactly as typed, because the callback compares them with the form's fields: " Demo "
    // is stored as "Demo", yet must still equal the untouched field.
    const QString name = m_newProjectName;
    const QString description = m_newProjectDescription;
    onResult(this, m_appState.createProject(name.trimmed(), description.trimmed()),
             [this, name, description](const std::optional<Project> &created) {
                 // Cleared before the result is looked at, so a failed creation can be tried again
                 // too.
                 m_creatingProject = false;
                 emit canCreateProjectChanged();
                 // Texts typed meanwhile for another project stay.
                 if (created && m_newProjectName == name && m_newProjectDescription == description)
                     resetNewProjectForm();
             });
}

void SidebarViewModel::updateProject(const Project &edited)
{
    // The state gets the project before the edit is cleared: a caller may pass a reference to what
    // editingProject() holds, and the next line empties that.
    m_appState.updateProject(edited);
    setEditingProject(std::nullopt);
    setShowEditProjectDialog(false);
}

void SidebarViewModel::resetNewProjectForm()
{
    // Going through the setters sends the change signals, including the one for canCreateProject.
    setNewProjectName(QString());
    setNewProjectDescription(QString());
    setShowNewProjectDialog(false);
}

// The pointer refers to an element of the state's list: use it at once and do not keep it across a
// change of the projects.
const Project *SidebarViewModel::findProject(const QUuid &projectId) const
{
    for (const Project &project : m_appState.projects()) {
        if (project.id == projectId)
            return &project;
    }
    return nullptr;
}

std::optional<QString> SidebarViewModel::deleteConfirmationMessage(const QUuid &projectId) const
{
    const Project *project = findProject(projectId);
    if (!project)
        return std::nullopt;
    QString text = QStringLiteral("确定要删除项目 \"") + project->name + QStringLiteral("\" 吗？");
    if (!project->videos.isEmpty())
        text += QStringLiteral("\n\n警告：这将同时删除项目中的 ") + QString::number(project->videos.size())
            + QStringLiteral(" 个视频，包括相关的转录和摘要数据。");
    return text;
}

void SidebarViewModel::editProject(const QString &projectId)
{
    // A text that is not a UUID parses to the null id, which matches no project with a real id.
    const Project *project = findProject(QUuid(projectId));
    if (!project)
        return;
    // The copy is set before the dialog is shown, so the form finds its project when it opens.
    setEditingProject(*project);
    setShowEditProjectDialog(true);
}

void SidebarViewModel::saveEditedProject(const QString &name, const QString &description)
{
    // A blank name changes nothing: the dialog stays open and the edit is kept.
    if (!m_editingProject || name.trimmed().isEmpty())
        return;
    Project edited = *m_editingProject;
    edited.name = name.trimmed();
    edited.description = description.trimmed();
    edited.updatedAt = QDateTime::currentDateTime();
    updateProject(edited);
}

QString SidebarViewModel::deleteConfirmationMessage(const QString &projectId) const
{
    return deleteConfirmationMessage(QUuid(projectId)).value_or(QString());
}

void SidebarViewModel::dismissEditProjectDialog()
{
    setEditingProject(std::nullopt);
    setShowEditProjectDialog(false);
}

ProjectRow SidebarViewModel::editingProjectRow() const
{
    return m_editingProject ? projectRow(*m_editingProject) : ProjectRow();
}

} // namespace kv
