#include "app/AppState.h"
#include "app/BuildSettings.h"
#include "app/ImportFlow.h"
#include "app/InstanceGuard.h"
#include "app/LaunchActions.h"
#include "app/LocalizationService.h"
#include "app/RemoteConfig.h"
#include "app/SidebarViewModel.h"
#include "app/StartupFailure.h"
#include "app/UsageReporter.h"
#include "app/WindowAlertPresenter.h"
#include "assistant_vm/AIChatViewModel.h"
#include "assistant/SecretStore.h"
#include "assistant/SettingsService.h"
#include "assistant_vm/SettingsViewModel.h"
#include "assistant/SummaryService.h"
#include "assistant_vm/SummaryViewModel.h"
#include "database/ChatRepository.h"
#include "database/SubtitleRepository.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "database/AppDatabase.h"
#include "database/DatabaseSubtitleStyleStore.h"
#include "database/MigrationCoordinator.h"
#include "database/VideoRepository.h"
#include "media/AVAudioExtractionService.h"
#include "media_vm/AudioProcessingViewModel.h"
#include "media/AudioSegmentationService.h"
#include "media/LocalWhisperTranscriptionService.h"
#include "media/MediaPaths.h"
#include "media_vm/StoredAudio.h"
#include "media/TranscriptExportService.h"
#include "media_vm/TranscriptViewModel.h"
#include "model/Log.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QPromise>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

namespace {

// The interface is mostly Chinese: prefer the Simplified Chinese face of Noto CJK so
// Han characters take their mainland forms; emoji fall back to Noto Color Emoji.
void useChineseFont(QApplication &app)
{
    const QString family = QStringLiteral("Noto Sans CJK SC");
    if (!QFontDatabase::hasFamily(family)) {
        kv::warn(lcApp(), QStringLiteral("⚠️ 未找到字体 %1，使用系统默认字体").arg(family));
        return;
    }
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(app.font().pointSizeF() > 0 ? app.font().pointSizeF() : 10);
    app.setFont(font);
}

// The start-up cannot go on: the user sees why in a window before the process ends.
void showStartupFailure(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, kv::startupFailureTitle(), text, QMessageBox::Ok);
    // File names and SQLite's words are never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Brings the window forward when another start on the same data folder asks for it.
// The application's events, one line each on standard output, flushed at once: a reader on a
// pipe sees each event as it happens, and a crash loses none.
void writeEventLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

void raise(QQuickWindow *window)
{
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything can log: the application's events go to standard output as plain lines.
    kv::installLogHandler(&writeEventLine);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kelvarion"));
    QCoreApplication::setApplicationName(QStringLiteral("kelvarion"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kv::build::appVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvarion"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kelvarion.svg")));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    useChineseFont(app);

    // Installs the tables of the stored in-app language before any text is looked up.
    kv::LocalizationService &localizationService = kv::LocalizationService::shared();

    // One instance per data folder: two would each hold the library in memory and write over
    // each other. A second start brings the first one's window forward and ends.
    kv::InstanceGuard instanceGuard(kv::AppDatabase::dataFolder());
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
        case kv::InstanceGuard::Outcome::failed:
            kv::warn(lcApp(), QStringLiteral("❌ 无法启动: ") + instanceGuard.error());
            showStartupFailure(kv::instanceFailureText(instanceGuard.folder(), instanceGuard.error()));
            return 1;
        }
    }

    // Sent without waiting: the network exchange and its retries run on the event loop.
    kv::KelvarionUsageReporter::shared().reportLaunch();

    // The database opens and migrates here, before any view exists (the state's player
    // reads the stored subtitle style); a failure is shown, naming the file, and ends the process.
    kv::AppDatabase &database = kv::AppDatabase::shared();
    if (const auto opened = database.open(); !opened) {
        std::fprintf(stderr, "❌ 数据库初始化失败: %s\n", opened.error().description().toUtf8().constData());
        showStartupFailure(kv::startupFailureText(opened.error()));
        return 1;
    }
    // Work files of runs that a crash or a kill ended are removed off the GUI thread.
    QThreadPool::globalInstance()->start([&database] {
        kv::VideoRepository videos(database);
        kv::removeLeftoverWorkFiles(videos, kv::defaultMediaWorkDirectory());
    });
    kv::AppState *appState = kv::AppState::createDefault(database, &app);
    kv::MigrationCoordinator migrationCoordinator(database);
    kv::SidebarViewModel sidebarViewModel(*appState);
    // The transcription job and the transcript panel's state; the application state holds
    // the job so that a switch of video stops its work. Its services outlive it.
    kv::AVAudioExtractionService audioExtractionService;
    kv::LocalWhisperTranscriptionService transcriptionService;
    kv::AudioSegmentationService audioSegmentationService;
    kv::AudioProcessingViewModel audioProcessingViewModel(audioExtractionService, transcriptionService,
                                                          audioSegmentationService);
    kv::TranscriptRepository transcriptRepository(database);
    kv::SubtitleRepository subtitleRepository(database);
    kv::TranscriptViewModel transcriptViewModel(transcriptRepository, subtitleRepository,
                                                std::make_unique<kv::DefaultSubtitleService>());
    // The panel's export: plain text with timestamps into the Documents folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    transcriptViewModel.setTranscriptExporter(
        [service = kv::TranscriptExportService(documents), documents](const kv::Transcript &transcript) {
            // A new account may have no Documents folder yet; the export goes there all the same.
            QDir().mkpath(documents);
            return service.exportTranscript(transcript, kv::TranscriptExportFormat::txt, true);
        });
    transcriptViewModel.setAudioProcessingViewModel(&audioProcessingViewModel);
    transcriptViewModel.setAppState(appState);
    appState->setAudioProcessingViewModel(&audioProcessingViewModel);
    // The global subtitle style as the overlay and the style editors read and save it.
    kv::DatabaseSubtitleStyleStore subtitleStyleStore(database);

    // The assistant: one network access manager on this thread for every provider
    // request, the key in the system keyring only. Its service texts follow the system
    // language; chat prompts follow the in-app language.
    QNetworkAccessManager network;
    kv::KeychainSecretStore keyring(QString::fromLatin1(kv::SettingsService::keychainServiceName),
                                    QString::fromLatin1(kv::SettingsService::apiKeyAccountName));
    kv::SettingsService settingsService(keyring, network);
    const kv::TextLookup systemTexts = &kv::systemText;
    kv::SummaryService summaryService(settingsService, systemTexts);
    kv::AIChatService chatService(summaryService);
    kv::SummaryRepository summaryRepository(database);
    kv::ChatRepository chatRepository(database);
    kv::SummaryViewModel summaryViewModel(summaryService, summaryRepository, systemTexts);
    summaryViewModel.setAppState(appState);
    kv::AIChatViewModel aiChatViewModel(chatService, chatRepository, systemTexts);
    aiChatViewModel.setAppState(appState);
    kv::SettingsViewModel settingsViewModel(settingsService);
    settingsViewModel.followSavedSettings();
    kv::SettingsViewModelFactory settingsViewModelFactory(settingsService);
    // A project made by the toolbar's import is named in the system language, whatever the in-app choice.
    kv::ImportFlow importFlow(*appState, kv::ImportFlow::toolbarNaming());
    kv::ImportFlow libraryImportFlow(*appState, kv::ImportFlow::libraryNaming());

    kv::WindowAlertPresenter alertPresenter;
    kv::RemoteConfigService remoteConfig(kv::configURLForHost(QString::fromUtf8(kv::build::configHost)),
                                         QString::fromUtf8(kv::build::appVersion), &alertPresenter);

    const auto libraryLoaded = [appState] {
        auto read = std::make_shared<QPromise<void>>();
        read->start();
        if (appState->isLoaded())
            read->finish();
        else
            QObject::connect(
                appState, &kv::AppState::isLoadedChanged, appState, [read] { read->finish(); },
                Qt::SingleShotConnection);
        return read->future();
    };
    kv::LaunchActions launch({
        [&remoteConfig] { remoteConfig.checkForUpdates(); },
        // After the library read: a file that read showed damaged gets no rows written.
        [&migrationCoordinator, libraryLoaded, appState] {
            libraryLoaded().then(appState,
                                 [&migrationCoordinator] { migrationCoordinator.performAppLaunchMigration(); });
        },
        [appState] { return int(appState->projects().size()); },
        [appState] {
            const kv::Project *selected = appState->selectedProject();
            return selected ? selected->name : QString();
        },
        libraryLoaded,
    });

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    localizationService.setEngine(&engine);
    engine.setInitialProperties({
        {QStringLiteral("appState"), QVariant::fromValue<QObject *>(appState)},
        {QStringLiteral("localizationService"), QVariant::fromValue<QObject *>(&localizationService)},
        {QStringLiteral("sidebarViewModel"), QVariant::fromValue<QObject *>(&sidebarViewModel)},
        {QStringLiteral("importFlow"), QVariant::fromValue<QObject *>(&importFlow)},
        {QStringLiteral("libraryImportFlow"), QVariant::fromValue<QObject *>(&libraryImportFlow)},
        {QStringLiteral("alertPresenter"), QVariant::fromValue<QObject *>(&alertPresenter)},
        {QStringLiteral("summaryViewModel"), QVariant::fromValue<QObject *>(&summaryViewModel)},
        {QStringLiteral("aiChatViewModel"), QVariant::fromValue<QObject *>(&aiChatViewModel)},
        {QStringLiteral("settingsViewModel"), QVariant::fromValue<QObject *>(&settingsViewModel)},
        {QStringLiteral("settingsViewModelFactory"), QVariant::fromValue<QObject *>(&settingsViewModelFactory)},
        {QStringLiteral("transcriptViewModel"), QVariant::fromValue<QObject *>(&transcriptViewModel)},
        {QStringLiteral("audioProcessingViewModel"), QVariant::fromValue<QObject *>(&audioProcessingViewModel)},
        {QStringLiteral("subtitleStyleStore"), QVariant::fromValue<QObject *>(&subtitleStyleStore)},
    });
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Kelvarion/main/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst())) {
        launch.attach(window);
        QObject::connect(&instanceGuard, &kv::InstanceGuard::activationRequested, window, [window] { raise(window); });
    }
    const int status = app.exec();
    // The player ends before the engine takes the window and its video sink away: a pipeline
    // still running then leaves GStreamer's sink in a state it complains about on every quit.
    appState->playerViewModel()->playerService()->cleanup();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
