#include "app/ImportFlow.h"

#include "app/AppState.h"

#include <QPointer>

namespace kv {

ImportFlow::ImportFlow(ImportFlowTarget &target, SystemText systemText, QObject *parent)
    : QObject(parent)
    , m_target(target)
    , m_systemText(std::move(systemText))
{
}

void ImportFlow::start()
{
    QPointer<ImportFlow> self(this);
    m_target.importVideo([self](std::optional<VideoItem> video) {
        if (!self)
            return;
        if (!video) {
            emit self->finished(false);
            return;
        }
        if (!self->m_target.hasSelectedProject()) {
            Project project;
            project.id = QUuid::createUuid();
            project.name = self->m_systemText("project.imported_video_name");
            project.description = self->m_systemText("project.imported_video_description");
            project.createdAt = QDateTime::currentDateTimeUtc();
            project.updatedAt = QDateTime::currentDateTimeUtc();
            self->m_target.addProject(project);
        }
        const QUuid videoId = video->id;
        self->m_target.addVideoToCurrentProject(*video, [self, videoId](bool stored) {
            if (!self)
                return;
            if (stored)
                self->m_target.selectVideo(videoId);
            emit self->finished(stored);
        });
    });
}

void AppStateImportTarget::importVideo(std::function<void(std::optional<VideoItem>)> done)
{
    m_state.playerViewModel()->importVideo(std::move(done));
}

bool AppStateImportTarget::hasSelectedProject() const
{
    return m_state.selectedProjectID().has_value();
}

void AppStateImportTarget::addProject(const Project &project)
{
    m_state.addProject(project);
}

void AppStateImportTarget::addVideoToCurrentProject(const VideoItem &video, std::function<void(bool stored)> done)
{
    done(m_state.addVideoToCurrentProject(video));
}

void AppStateImportTarget::selectVideo(const QUuid &id)
{
    m_state.selectVideo(std::optional<QUuid>(id));
}

} // namespace kv
