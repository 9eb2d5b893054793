#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>

class QQuickWindow;

namespace kv {

// What the launch asks of the rest of the application.
class LaunchSteps
{
public:
    virtual ~LaunchSteps() = default;
    virtual void checkForUpdates() = 0;
    virtual void runMigration() = 0;
    // Finishes once the library has been read: the window shows before the read ends, and
    // the state lines report the library as read.
    virtual QFuture<void> libraryLoaded() = 0;
    virtual int projectCount() const = 0;
    // Empty: no project selected.
    virtual QString selectedProjectName() const = 0;
};

// Who is told when the launch's queued work (the migration asked for, the state lines
// written) has run; nobody in the application.
struct LaunchActionsOptions
{
    std::function<void()> settled;
};

// What happens when the main window is first shown: the update check starts, the
// start-up data migration is queued, and the state at that moment is logged.
// Runs once per process, however often the window is shown again.
class LaunchActions : public QObject
{
    Q_OBJECT
public:
    explicit LaunchActions(LaunchSteps &steps, LaunchActionsOptions options = {}, QObject *parent = nullptr);

    // Calls windowShown() after the window's first frame.
    void attach(QQuickWindow *window);

    void windowShown();

private:
    void logState();

    LaunchSteps &m_steps;
    LaunchActionsOptions m_options;
    bool m_ran = false;
};

} // namespace kv
