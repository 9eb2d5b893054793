#include "app/ImportFlow.h"

#include "app/AppState.h"
#include "app/LocalizationService.h"
#include "model/Deliver.h"
#include "model/TextTable.h"

namespace kv {

ImportFlow::ProjectNaming ImportFlow::toolbarNaming()
{
    return {[](const char *key) { return systemText(key); }, "project.imported_video_name",
            "project.imported_video_description"};
}

ImportFlow::ProjectNaming ImportFlow::libraryNaming()
{
    return {[](const char *key) { return localizedString(key); }, "video.imported_project_name",
            "video.imported_project_description"};
}

ImportFlow::ImportFlow(AppState &state, ProjectNaming naming, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_naming(std::move(naming))
{ }

void ImportFlow::start()
{
    onResult(this, m_state.playerViewModel()->importVideo(), [this](const std::optional<VideoItem> &video) {
        if (!video) {
            // The player's error line says why nothing was imported (a cancel included).
            emit finished(false);
            return;
        }
        add(*video);
    });
}

void ImportFlow::add(const VideoItem &video)
{
    if (m_state.selectedProjectID())
        return store(video);
    Project project;
    project.id = QUuid::createUuid();
    project.name = m_naming.text(m_naming.nameKey);
    project.description = m_naming.text(m_naming.descriptionKey);
    project.createdAt = QDateTime::currentDateTimeUtc();
    project.updatedAt = project.createdAt;
    onResult(this, m_state.addProject(project), [this, video](bool stored) {
        // The state's alert says why; the video is not stored anywhere else instead.
        if (!stored)
            return emit finished(false);
        store(video);
    });
}

void ImportFlow::store(const VideoItem &video)
{
    // Once stored, the state selects it while its project is still selected (the user may have
    // moved on meanwhile); then it is picked, which loads it into the player.
    onResult(this, m_state.addVideoToCurrentProject(video), [this, videoId = video.id](bool stored) {
        if (stored && m_state.selectedVideoID() == videoId)
            m_state.selectVideo(videoId);
        emit finished(stored);
    });
}

} // namespace kv
