#pragma once

// The application's real window as the Application builds it (database, state, import flows), over a
// database file of its own, for tests and tools that look at its pixels on a real display.

#include "app/AppState.h"
#include "database/AppDatabase.h"
#include "app/ImportFlow.h"
#include "app/SidebarViewModel.h"
#include "app/WindowAlertPresenter.h"
#include "StudyViewModels.h"
#include "model/Subtitle.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

namespace kv::test {

// The objects the Application hands to the window.
struct WindowObjects
{
    AppState *state;
    SidebarViewModel *sidebar;
    ImportFlow *importFlow;
    ImportFlow *libraryImportFlow;
    WindowAlertPresenter *presenter;
    StudyViewModels *study;
};

// Names, style and font as the application sets them (call after isolateUserFolders()).
void prepareApplication(QGuiApplication &app);

// The visual item of that name (list rows are found too: they are children of their list's
// content item only, not QObject children).
QQuickItem *findItem(QQuickWindow *window, const QString &name);

// Loads Main.qml over `objects`; the window, or null when it could not be built.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, const WindowObjects &objects);

// Waits until the window has made what it makes after its first frame (the study panels'
// content, the assistant, the alerts); false when that did not happen.
bool waitForPanels(QQuickWindow *window);

class LiveWindow
{
public:
    // Stores `style` as the global subtitle style first: the player reads it at start.
    explicit LiveWindow(const SubtitleStyle &style = SubtitleStyle::defaultStyle());
    ~LiveWindow();

    AppState &state() { return *m_state; }
    PlayerViewModel &player() { return *m_state->playerViewModel(); }
    SidebarViewModel &sidebar() { return *m_sidebar; }
    StudyViewModels &study() { return *m_study; }
    AppDatabase &database() { return m_database; }
    QQuickWindow *window() const { return m_window; }
    bool load();

    // A stored video of the selected project with, when `cue` is not empty, one cue over
    // [start, end]; returns the video.
    VideoItem addVideo(const QString &title, const QString &file, const QString &cue = {}, double start = 0,
                       double end = 0);
    QQuickItem *item(const QString &name) const;
    QRectF sceneRect(QQuickItem *item) const;
    QImage grab() const;

private:
    QTemporaryDir m_dir;
    AppDatabase m_database;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<SidebarViewModel> m_sidebar;
    std::unique_ptr<ImportFlow> m_importFlow;
    std::unique_ptr<ImportFlow> m_libraryImportFlow;
    std::unique_ptr<StudyViewModels> m_study;
    WindowAlertPresenter m_presenter;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

} // namespace kv::test
