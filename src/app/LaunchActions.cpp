#include "app/LaunchActions.h"

#include "model/Log.h"

#include <QQuickWindow>
#include <QTimer>

namespace kv {

LaunchActions::LaunchActions(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{ }

void LaunchActions::attach(QQuickWindow *window)
{
    connect(window, &QQuickWindow::frameSwapped, this, &LaunchActions::windowShown,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void LaunchActions::windowShown()
{
    if (m_ran)
        return;
    m_ran = true;
    log(lcApp(), QStringLiteral("🚀 应用启动 ContentView onAppear"));
    if (m_hooks.checkForUpdates)
        m_hooks.checkForUpdates();
    // Queued behind whatever the event loop already holds (the library load among it).
    QTimer::singleShot(0, this, [this] {
        if (m_hooks.runMigration)
            m_hooks.runMigration();
    });
    QTimer::singleShot(0, this, [this] {
        const auto finish = [this] {
            logState();
            emit settled();
        };
        if (m_hooks.libraryLoaded)
            m_hooks.libraryLoaded().then(this, finish);
        else
            finish();
    });
}

void LaunchActions::logState()
{
    const QString selected = m_hooks.selectedProjectName ? m_hooks.selectedProjectName() : QString();
    log(lcApp(), QStringLiteral("🎯 ContentView task 开始执行"));
    log(lcApp(), QStringLiteral("📱 当前 appState 类型: AppState"));
    log(lcApp(), QStringLiteral("📊 项目数量: %1").arg(m_hooks.projectCount ? m_hooks.projectCount() : 0));
    log(lcApp(), QStringLiteral("🎬 当前选中项目: ") + (selected.isEmpty() ? QStringLiteral("无") : selected));
}

} // namespace kv
