#pragma once

#include "database/AppDatabase.h"

#include <memory>
#include <optional>

class QApplication;
class QQuickWindow;

namespace kv {

class KelvarionUsageReporter;
class LocalizationService;
class SubtitleServiceFactory;

// Names the application, sets its style and font. First after the QApplication: the stored
// settings (the in-app language among them) are found by the names it sets.
void describeApplication(QApplication &app);

// The instances a process holds once, which the application uses but does not own.
struct ProcessInstances
{
    LocalizationService &localization;
    AppDatabase &database;
    KelvarionUsageReporter &usageReporter;
    SubtitleServiceFactory &subtitleServices;
};

// The running application: it builds every service and view model, hands each its
// collaborators, loads the window and runs the event loop. The process-wide instances (the
// language service, the database, the usage reporter, the subtitle factory) are handed to
// it; everything else it builds once start() has opened the database, in construction
// order, and destroys in reverse.
class Application
{
public:
    // The language service's tables are installed by then, so texts can be looked up from
    // here on (a start-up failure's too).
    Application(QApplication &app, ProcessInstances instances);
    // The player ends before the QML engine takes the window and its video sink away.
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Reports the launch, opens the database and builds everything over it, then loads the
    // window. A database that cannot be opened is returned, and nothing is built or shown.
    std::optional<DatabaseOpenError> start();
    // The main window after a successful start(); none when its QML did not load.
    QQuickWindow *window() const;
    // Brings the window forward (another start on the same data folder asked for it).
    void raiseWindow();
    // Runs the event loop and gives its exit status; 1 at once when the window did not load.
    int run();

private:
    struct Parts;

    QApplication &m_app;
    LocalizationService &m_localization;
    AppDatabase &m_database;
    KelvarionUsageReporter &m_usageReporter;
    SubtitleServiceFactory &m_subtitleServices;
    std::unique_ptr<Parts> m_parts;
};

} // namespace kv
