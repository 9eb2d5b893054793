/*
 * Runs the launch steps once the main window has drawn its first frame. The update check starts
 * directly, while the migration and the state lines are queued on the event loop; the state lines
 * also wait for the library read, and the settled callback, if set, comes last.
 */
#include "app/LaunchActions.h"

#include "model/Deliver.h"
#include "model/Log.h"

#include <QQuickWindow>
#include <QTimer>

namespace kv {

LaunchActions::LaunchActions(LaunchSteps &steps, LaunchActionsOptions options, QObject *parent)
    : QObject(parent)
    , m_steps(steps)
    , m_options(std::move(options))
{ }

void LaunchActions::attach(QQuickWindow *window)
{
    // Queued, so the steps run from this object's event loop and not inside the frame signal;
    // single-shot, so later frames do not call again.
    connect(window, &QQuickWindow::frameSwapped, this, &LaunchActions::windowShown,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void LaunchActions::windowShown()
{
    // Guards direct calls too, which the single-shot connection does not cover.
    if (m_ran)
        return;
    m_ran = true;
    log(lcApp(), QStringLiteral("🚀 应用启动 ContentView onAppear"));
    m_steps.checkForUpdates();
    // Queued behind whatever the event loop already holds (the library load among it).
    QTimer::singleShot(0, this, [this] { m_steps.runMigration(); });
    QTimer::singleShot(0, this, [this] {
        onResult(this, m_steps.libraryLoaded(), [this] {
            logState();
            if (m_options.settled)
                m_options.settled();
        });
    });
}

void LaunchActions::logState()
{
    const QString selected = m_steps.selectedProjectName();
    log(lcApp(), QStringLiteral("🎯 ContentView task 开始执行"));
    log(lcApp(), QStringLiteral("📱 当前 appState 类型: AppState"));
    log(lcApp(), QStringLiteral("📊 项目数量: %1").arg(m_steps.projectCount()));
    log(lcApp(), QStringLiteral("🎬 当前选中项目: ") + (selected.isEmpty() ? QStringLiteral("无") : selected));
}

} // namespace kv
