#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>

class QQuickWindow;

namespace kv {

// What happens when the main window is first shown: the update check starts, the
// start-up data migration is queued, and the state at that moment is logged.
// Runs once per process, however often the window is shown again.
class LaunchActions : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> checkForUpdates;
        std::function<void()> runMigration;
        std::function<int()> projectCount;
        std::function<QString()> selectedProjectName; // empty: no project selected
        // Finishes once the library has been read (unset: it has been): the window shows
        // before the read ends, and the state lines report the library as read.
        std::function<QFuture<void>()> libraryLoaded;
    };

    explicit LaunchActions(Hooks hooks, QObject *parent = nullptr);

    // Calls windowShown() after the window's first frame.
    void attach(QQuickWindow *window);

    void windowShown();
    bool hasRun() const { return m_ran; }

signals:
    // The queued migration and state lines have run; for tests.
    void settled();

private:
    void logState();

    Hooks m_hooks;
    bool m_ran = false;
};

} // namespace kv
