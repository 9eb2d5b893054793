#include "application/Application.h"
#include "app/InstanceGuard.h"
#include "app/KVClientID.h"
#include "app/LocalizationService.h"
#include "application/LibraryOpening.h"
#include "application/StartupFailure.h"
#include "app/UsageReporter.h"
#include "model/Log.h"
#include "model/SubtitleService.h"

#include <QApplication>
#include <QMessageBox>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

namespace {

// The start-up cannot go on: the user sees why in a window before the process ends. A later
// start meanwhile brings this window forward rather than waiting for it.
void showStartupFailure(const QString &text, kv::InstanceGuard *guard = nullptr)
{
    QMessageBox box(QMessageBox::Critical, kv::startupFailureTitle(), text, QMessageBox::Ok);
    // File names and SQLite's words are never read as markup.
    box.setTextFormat(Qt::PlainText);
    if (guard) {
        QObject::connect(guard, &kv::InstanceGuard::activationRequested, &box, [&box] {
            box.raise();
            box.activateWindow();
        });
        guard->setStarting(false);
    }
    box.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything can log: the application's events go to standard output as plain lines.
    kv::installLogHandler(&kv::writeToStandardOutput);
    QApplication app(argc, argv);
    kv::describeApplication(app);
    // One instance per library file: two would each hold the library in memory and write over
    // each other. A second start brings the first one's window forward and ends, once the
    // first answered; while the first is still starting, the second waits for it; a first one
    // that does not answer is named. Made before the application, so the library stays held
    // until everything in it has ended.
    kv::InstanceGuard instanceGuard(kv::AppDatabase::dataFolder());
    // The process's services, made here and handed to the application, which builds the rest
    // from them. They go after the application and before QApplication: the language service
    // takes its tables back and the report its network access while Qt is still there. The
    // language service installs the tables of the stored in-app language before any text is
    // looked up.
    kv::LocalizationService localization;
    kv::AppDatabase database;
    kv::KVClientID clientId;
    kv::KelvarionUsageReporter usageReporter(clientId);
    kv::SubtitleServiceFactory subtitleServices;
    kv::Application application(app, {localization, database, usageReporter, subtitleServices});

    if (!kv::AppDatabase::dataFolder().isEmpty()) {
        switch (instanceGuard.claim()) {
        case kv::InstanceGuard::Outcome::first:
            break;
        case kv::InstanceGuard::Outcome::handedOver:
            kv::log(lcApp(),
                    QStringLiteral(
                        "ℹ️ Kelvarion 已在数据文件夹 %1 中运行，已请求其窗口显示到最前")
                        .arg(instanceGuard.folder()));
            return 0;
        case kv::InstanceGuard::Outcome::notResponding:
            kv::warn(lcApp(), QStringLiteral("❌ 无法启动: ") + instanceGuard.error());
            showStartupFailure(kv::instanceNotRespondingText(instanceGuard.folder(), instanceGuard.holderPid()));
            return 1;
        case kv::InstanceGuard::Outcome::failed:
            kv::warn(lcApp(), QStringLiteral("❌ 无法启动: ") + instanceGuard.error());
            if (instanceGuard.lockObstacle() != kv::FolderLock::Obstacle::none)
                showStartupFailure(
                    kv::instanceLockObstacleText(instanceGuard.lockFilePath(), instanceGuard.lockObstacle()));
            else if (instanceGuard.diskFull())
                showStartupFailure(kv::instanceDiskFullText(instanceGuard.folder(), instanceGuard.error()));
            else
                showStartupFailure(kv::instanceFailureText(instanceGuard.folder(), instanceGuard.error()));
            return 1;
        }
    }

    // The library opens on the database's thread. While another program holds its lock, a
    // notice says so, offers Cancel and is what a later start brings forward.
    kv::LibraryOpening opening(database);
    QObject::connect(&opening, &kv::LibraryOpening::waitingChanged, &instanceGuard,
                     [&instanceGuard](bool waiting) { instanceGuard.setStarting(!waiting); });
    QObject::connect(&instanceGuard, &kv::InstanceGuard::activationRequested, &opening, &kv::LibraryOpening::raise);
    switch (opening.run()) {
    case kv::LibraryOpening::Outcome::opened:
        break;
    case kv::LibraryOpening::Outcome::cancelled:
        return 0;
    case kv::LibraryOpening::Outcome::failed:
        // A database that cannot be opened is shown, naming the file, and ends the process.
        kv::warn(lcApp(), QStringLiteral("❌ 数据库初始化失败: ") + opening.error()->description());
        showStartupFailure(kv::startupFailureText(*opening.error()), &instanceGuard);
        return 1;
    }
    if (const auto failure = application.start()) {
        kv::warn(lcApp(), QStringLiteral("❌ 数据库初始化失败: ") + failure->description());
        showStartupFailure(kv::startupFailureText(*failure), &instanceGuard);
        return 1;
    }
    if (QQuickWindow *window = application.window())
        QObject::connect(&instanceGuard, &kv::InstanceGuard::activationRequested, window,
                         [&application] { application.raiseWindow(); });
    // From here the window answers a later start itself.
    instanceGuard.setStarting(false);
    return application.run();
}
