#pragma once

#include "model/VideoItem.h"

#include <QObject>

#include <functional>
#include <optional>

namespace kv {

// What the toolbar's import needs of the application state.
class ImportFlowTarget
{
public:
    virtual ~ImportFlowTarget() = default;
    // Shows the open dialog; `done` runs once with the new video, or with nothing when
    // the user cancelled or the file was rejected (the player reports why).
    virtual void importVideo(std::function<void(std::optional<VideoItem>)> done) = 0;
    virtual bool hasSelectedProject() const = 0;
    // Appends the project and selects it.
    virtual void addProject(const Project &project) = 0;
    // Stores the video under the selected project; `done` tells whether it was stored
    // (a failure is reported to the user by the state itself).
    virtual void addVideoToCurrentProject(const VideoItem &video, std::function<void(bool stored)> done) = 0;
    virtual void selectVideo(const QUuid &id) = 0;
};

// The toolbar's import (button and Ctrl+O): pick a file, put it into the selected
// project (or a new one named in the system language), then select it.
class ImportFlow : public QObject
{
    Q_OBJECT
public:
    using SystemText = std::function<QString(const char *key)>;

    ImportFlow(ImportFlowTarget &target, SystemText systemText, QObject *parent = nullptr);

    Q_INVOKABLE void start();

signals:
    // After the last step; `imported` is false when no video was picked or storing it failed.
    void finished(bool imported);

private:
    ImportFlowTarget &m_target;
    SystemText m_systemText;
};

class AppState;

// The import target of the running application.
class AppStateImportTarget : public ImportFlowTarget
{
public:
    explicit AppStateImportTarget(AppState &state) : m_state(state) {}

    void importVideo(std::function<void(std::optional<VideoItem>)> done) override;
    bool hasSelectedProject() const override;
    void addProject(const Project &project) override;
    void addVideoToCurrentProject(const VideoItem &video, std::function<void(bool stored)> done) override;
    void selectVideo(const QUuid &id) override;

private:
    AppState &m_state;
};

} // namespace kv
