#include "application/Application.h"

#include "app/AVPlayerVideoService.h"
#include "app/AppState.h"
#include "app/BuildSettings.h"
#include "app/ImportFlow.h"
#include "app/LaunchActions.h"
#include "app/LibraryCache.h"
#include "app/LocalizationService.h"
#include "app/PlayerViewModel.h"
#include "app/RecentProbes.h"
#include "app/RemoteConfig.h"
#include "app/SavingStatus.h"
#include "app/SidebarViewModel.h"
#include "app/UsageReporter.h"
#include "app/VideoImport.h"
#include "app/WindowAlertPresenter.h"
#include "assistant/AIChatService.h"
#include "assistant/SecretStore.h"
#include "assistant/SettingsService.h"
#include "assistant/SummaryService.h"
#include "assistant/TextLookup.h"
#include "assistant_vm/AIChatViewModel.h"
#include "assistant_vm/SettingsViewModel.h"
#include "assistant_vm/SummaryViewModel.h"
#include "database/ChatRepository.h"
#include "database/DatabaseSubtitleStyleStore.h"
#include "database/DataMigrationService.h"
#include "database/MigrationCoordinator.h"
#include "database/SubtitleRepository.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"
#include "media/AVAudioExtractionService.h"
#include "media/AudioSegmentationService.h"
#include "media/FFmpegModule.h"
#include "media/LocalWhisperTranscriptionService.h"
#include "media/MediaPaths.h"
#include "media/TranscriptExporter.h"
#include "media_vm/AudioProcessingViewModel.h"
#include "media_vm/StoredAudio.h"
#include "media_vm/TranscriptViewModel.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/SubtitleService.h"
#include "model/TextTable.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QPromise>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>

namespace kv {

namespace {

// The interface is mostly Chinese: prefer the Simplified Chinese face of Noto CJK so
// Han characters take their mainland forms; emoji fall back to Noto Color Emoji.
void useChineseFont(QApplication &app)
{
    const QString family = QStringLiteral("Noto Sans CJK SC");
    if (!QFontDatabase::hasFamily(family)) {
        warn(lcApp(), QStringLiteral("⚠️ 未找到字体 %1，使用系统默认字体").arg(family));
        return;
    }
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(app.font().pointSizeF() > 0 ? app.font().pointSizeF() : 10);
    app.setFont(font);
}

// Before any member: the user defaults the language service reads need the names.
} // namespace

void describeApplication(QApplication &app)
{
    QCoreApplication::setOrganizationName(QStringLiteral("kelvarion"));
    QCoreApplication::setApplicationName(QStringLiteral("kelvarion"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(build::appVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvarion"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kelvarion.svg")));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    useChineseFont(app);
}

namespace {

// The production player: Qt Multimedia playback, the open dialog and the shared subtitle
// builder, its subtitles read and stored on the database's thread.
// Its engine (GStreamer) starts once `engineAfter` has finished.
std::unique_ptr<PlayerViewModel> makePlayer(FileImporterService &fileImporter, const RecentProbes &probes,
                                            AppDatabase &database, const SubtitleServiceFactory &subtitleServices,
                                            QFuture<void> engineAfter)
{
    return std::make_unique<PlayerViewModel>(std::make_unique<AVPlayerVideoService>(probes, std::move(engineAfter)),
                                             std::make_unique<FilePickerVideoImportService>(&fileImporter, probes),
                                             std::make_shared<SubtitleRepository>(database), database.dbQueue(),
                                             subtitleServices.createSubtitleService());
}

// The window's first frame, as a future for each part that waits for it: a QFuture takes one
// continuation only, so the waiters cannot share one.
class FirstFrame
{
public:
    QFuture<void> drawn()
    {
        if (m_drawn)
            return QtFuture::makeReadyFuture();
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        m_waiters.push_back(waiter);
        return waiter->future();
    }
    void release()
    {
        if (m_drawn)
            return;
        m_drawn = true;
        for (const auto &waiter : m_waiters)
            waiter->finish();
        m_waiters.clear();
    }

private:
    bool m_drawn = false;
    std::vector<std::shared_ptr<QPromise<void>>> m_waiters;
};

// Finishes once the state's first read of the library has ended, every video's details with it:
// a file that read found damaged is then known before anything else writes to it.
QFuture<void> libraryRead(AppState &state)
{
    auto read = std::make_shared<QPromise<void>>();
    read->start();
    if (state.isComplete())
        read->finish();
    else
        QObject::connect(
            &state, &AppState::completed, &state, [read] { read->finish(); }, Qt::SingleShotConnection);
    return read->future();
}

// The main window, once loaded.
QQuickWindow *rootWindow(const QQmlApplicationEngine &engine)
{
    const QList<QObject *> roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
}

} // namespace

// Everything over the opened database, in construction order; destroyed in reverse, the
// window's engine first.
struct Application::Parts : LaunchSteps
{
    explicit Parts(Application &application);

    void checkForUpdates() override { remoteConfig.checkForUpdates(); }
    void runMigration() override
    {
        // After the library read: a file that read showed damaged gets no rows written.
        onResult(&appState, libraryLoaded(), [this] { migrationCoordinator.performAppLaunchMigration(); });
    }
    QFuture<void> libraryLoaded() override { return libraryRead(appState); }
    int projectCount() const override { return int(appState.projects().size()); }
    QString selectedProjectName() const override
    {
        const Project *selected = appState.selectedProject();
        return selected ? selected->name : QString();
    }

    // Finished once the window has drawn its first frame (or after a bound, for a window that
    // is never drawn): what that frame does not need waits for it.
    FirstFrame firstFrame;
    FileImporterService fileImporter;
    // What the import's checks read of a file, kept for the player's load that follows.
    RecentProbes probes;
    // Its player comes first, reading the stored subtitle style; then the library's first read starts.
    AppState appState;
    DataMigrationService migrationService;
    MigrationCoordinator migrationCoordinator;
    // Said in the window for as long as a damaged file keeps saving off.
    SavingStatus savingStatus;
    SidebarViewModel sidebarViewModel;
    // The transcription job and the transcript panel's state; the application state holds
    // the job so that a switch of video stops its work. Its services outlive it.
    AVAudioExtractionService audioExtractionService;
    LocalWhisperTranscriptionService transcriptionService;
    AudioSegmentationService audioSegmentationService;
    AudioProcessingViewModel audioProcessingViewModel;
    // The panel's export: plain text with timestamps into the Documents folder.
    DocumentsTranscriptExporter transcriptExporter;
    TranscriptViewModel transcriptViewModel;
    // The global subtitle style as the overlay and the style editors read and save it.
    DatabaseSubtitleStyleStore subtitleStyleStore;
    // The assistant: the key in the system keyring only (asked on a thread of its own). Its
    // service texts follow the system language; chat prompts follow the in-app language.
    std::unique_ptr<SecretStore> keyring;
    SettingsService settingsService;
    SummaryService summaryService;
    AIChatService chatService;
    SummaryViewModel summaryViewModel;
    AIChatViewModel aiChatViewModel;
    SettingsViewModel settingsViewModel;
    SettingsViewModelFactory settingsViewModelFactory;
    // A project made by the toolbar's import is named in the system language, whatever the in-app choice.
    ImportFlow importFlow;
    ImportFlow libraryImportFlow;
    WindowAlertPresenter alertPresenter;
    SystemUpgradeHost upgradeHost;
    RemoteConfigService remoteConfig;
    LaunchActions launch;
    QQmlApplicationEngine engine;
};

Application::Parts::Parts(Application &application)
    : appState(application.m_database, LibraryRepositories::on(application.m_database),
               makePlayer(fileImporter, probes, application.m_database, application.m_subtitleServices,
                          firstFrame.drawn()))
    , migrationService(application.m_database)
    , migrationCoordinator(migrationService, application.m_database.dbQueue())
    , savingStatus(application.m_database)
    , sidebarViewModel(appState)
    , audioProcessingViewModel(audioExtractionService, transcriptionService, audioSegmentationService)
    // The view models share their repositories with the work they hand to the database's
    // thread: work left blocked on the file at quit must not find them freed.
    , transcriptViewModel(std::make_shared<TranscriptRepository>(application.m_database),
                          std::make_shared<SubtitleRepository>(application.m_database),
                          application.m_database.dbQueue(), application.m_subtitleServices.createSubtitleService(),
                          transcriptExporter)
    , subtitleStyleStore(application.m_database)
    , keyring(SettingsService::systemKeyring(firstFrame.drawn()))
    , settingsService(*keyring)
    , summaryService(settingsService, &systemText)
    , chatService(summaryService)
    , summaryViewModel(summaryService, std::make_shared<SummaryRepository>(application.m_database),
                       application.m_database.dbQueue(), &systemText)
    , aiChatViewModel(chatService, std::make_shared<ChatRepository>(application.m_database),
                      application.m_database.dbQueue(), &systemText)
    , settingsViewModel(settingsService)
    , settingsViewModelFactory(settingsService)
    , importFlow(appState, ImportFlow::toolbarNaming())
    , libraryImportFlow(appState, ImportFlow::libraryNaming())
    , remoteConfig(configURLForHost(QString::fromUtf8(build::configHost)), QString::fromUtf8(build::appVersion),
                   &alertPresenter, upgradeHost)
    , launch(*this)
{
    transcriptViewModel.setAudioProcessingViewModel(&audioProcessingViewModel);
    transcriptViewModel.setAppState(&appState);
    appState.setAudioProcessingViewModel(&audioProcessingViewModel);
    summaryViewModel.setAppState(&appState);
    aiChatViewModel.setAppState(&appState);
    settingsViewModel.followSavedSettings();

    engine.addImportPath(QStringLiteral("qrc:/"));
    application.m_localization.setEngine(&engine);
    const auto object = [](QObject *object) { return QVariant::fromValue(object); };
    engine.setInitialProperties({
        {QStringLiteral("appState"), object(&appState)},
        {QStringLiteral("localizationService"), object(&application.m_localization)},
        {QStringLiteral("sidebarViewModel"), object(&sidebarViewModel)},
        {QStringLiteral("importFlow"), object(&importFlow)},
        {QStringLiteral("libraryImportFlow"), object(&libraryImportFlow)},
        {QStringLiteral("alertPresenter"), object(&alertPresenter)},
        {QStringLiteral("summaryViewModel"), object(&summaryViewModel)},
        {QStringLiteral("aiChatViewModel"), object(&aiChatViewModel)},
        {QStringLiteral("settingsViewModel"), object(&settingsViewModel)},
        {QStringLiteral("settingsViewModelFactory"), object(&settingsViewModelFactory)},
        {QStringLiteral("transcriptViewModel"), object(&transcriptViewModel)},
        {QStringLiteral("audioProcessingViewModel"), object(&audioProcessingViewModel)},
        {QStringLiteral("subtitleStyleStore"), object(&subtitleStyleStore)},
        {QStringLiteral("savingStatus"), object(&savingStatus)},
    });
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &application.m_app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    // The library's details (every video's transcript and chat) are read once the window has
    // drawn: the rows are what the first frame shows, and those reads would take a core from it.
    // The keyring is asked then too.
    appState.holdDetailsUntil(firstFrame.drawn());
    engine.load(QUrl(QStringLiteral("qrc:/Kelvarion/main/Main.qml")));
    QQuickWindow *window = rootWindow(engine);
    const auto release = [this] { firstFrame.release(); };
    if (!window) {
        release();
    } else {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, release, Qt::SingleShotConnection);
        // A window that is not drawn soon (never exposed) holds nothing back for long.
        QTimer::singleShot(2000, window, release);
        launch.attach(window);
        // FFmpeg is loaded off the GUI thread once the window has drawn and the library's first
        // read is in (its hundred-odd libraries would take a core from that read), so that the
        // first video's probe finds it loaded rather than loading it there.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                onResult(&appState, libraryLoaded(),
                         [] { QThreadPool::globalInstance()->start([] { ffmpeg::loadedModule(); }); });
            },
            Qt::SingleShotConnection);
    }
}

Application::Application(QApplication &app, ProcessInstances instances)
    : m_app(app)
    , m_localization(instances.localization)
    , m_database(instances.database)
    , m_usageReporter(instances.usageReporter)
    , m_subtitleServices(instances.subtitleServices)
{ }

Application::~Application()
{
    if (!m_parts)
        return;
    // The window lets its picture go when the event loop ends (VideoPlayerView); it goes first,
    // while the player's pipeline still holds its sink, so GStreamer sets that sink down with the
    // pipeline. A pipeline still running when the engine takes the window and its video sink
    // away leaves GStreamer's sink in a state it complains about on every quit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_parts->appState.playerViewModel()->playerService()->cleanup();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The reads and writes handed to the database's thread use the parts' repositories, and
    // the user's last saves are not dropped: they end before the parts go, or, blocked on the
    // file, are left to the end of the process (a quit never waits on the world).
    m_database.dbQueue().finish(DatabaseQueue::quitGrace);
}

std::optional<DatabaseOpenError> Application::start()
{
    // Sent without waiting: the network exchange and its retries run on the event loop.
    m_usageReporter.reportLaunch();
    // The database opens and migrates here, before any view exists (the state's player
    // reads the stored subtitle style).
    if (auto opened = m_database.open(); !opened)
        return opened.error();
    m_parts = std::make_unique<Parts>(*this);
    // Work files of runs that a crash or a kill ended are removed on the database's thread,
    // after the library's first read: which files are still used is read from the library.
    m_database.dbQueue().run([&database = m_database] {
        VideoRepository videos(database);
        removeLeftoverWorkFiles(videos, defaultMediaWorkDirectory());
    });
    return std::nullopt;
}

QQuickWindow *Application::window() const
{
    return m_parts ? rootWindow(m_parts->engine) : nullptr;
}

void Application::raiseWindow()
{
    QQuickWindow *shown = window();
    if (!shown)
        return;
    shown->setWindowStates(shown->windowStates() & ~Qt::WindowMinimized);
    shown->show();
    shown->raise();
    shown->requestActivate();
}

int Application::run()
{
    if (!m_parts || m_parts->engine.rootObjects().isEmpty())
        return 1;
    return m_app.exec();
}

} // namespace kv
