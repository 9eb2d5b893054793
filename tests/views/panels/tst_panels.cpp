#include "AssistantFixtures.h"
#include "MediaFixtures.h"
#include "ProductionState.h"
#include "PipelineFakes.h"
#include "QueueRoundTrip.h"
#include "RecordingExporter.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "app/AppState.h"
#include "app/LocalizationService.h"
#include "assistant/AIChatService.h"
#include "assistant_vm/AIChatViewModel.h"
#include "assistant_vm/SummaryViewModel.h"
#include "database/ChatRepository.h"
#include "database/Connection.h"
#include "database/SummaryRepository.h"
#include "database/ProjectRepository.h"
#include "database/SubtitleRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"
#include "media/AVAudioExtractionService.h"
#include "media_vm/AudioProcessingViewModel.h"
#include "media/LocalWhisperTranscriptionService.h"
#include "media_vm/TranscriptViewModel.h"
#include "assistant_vm/ChatMessageListModel.h"
#include "assistant_vm/SettingsViewModel.h"
#include "model/NotificationCenter.h"

#include <QDir>
#include <QSettings>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QTcpServer>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

// The summary, chat and settings view models the application builds, over the world's
// database and application state, asking a loopback provider that answers every request
// with `answer`. The keyring holds `key`.
struct AssistantParts
{
    kv::test::ServiceFixture services;
    kv::SummaryRepository summaries;
    kv::ChatRepository chats;
    kv::AIChatService chatService{services.summary, kv::PromptTemplateBuilder(services.lookup())};
    kv::SummaryViewModel summary;
    kv::AIChatViewModel chat;
    std::unique_ptr<kv::SettingsViewModel> settings;

    AssistantParts(kv::AppDatabase &database, kv::AppState &state, const QString &answer, const QString &key,
                   bool holdKeyRead)
        : summaries(database)
        , chats(database)
        , summary(services.summary, summaries, database.dbQueue(), services.lookup())
        , chat(chatService, chats, database.dbQueue(), services.lookup())
    {
        services.configure(kv::ModelProvider::deepseek);
        if (!key.isEmpty())
            services.secrets.item = key;
        services.secrets.holdReads = holdKeyRead;
        services.server.body = kv::test::chatCompletionsAnswer(answer);
        summary.setAppState(&state);
        chat.setAppState(&state);
        settings = std::make_unique<kv::SettingsViewModel>(services.settings);
        settings->followSavedSettings();
        QQmlEngine::setObjectOwnership(settings.get(), QQmlEngine::CppOwnership);
    }
};

// A transcription job over a scripted extraction and recognizer and the real cutting, for
// the progress panel: every stage of a run can be held where the panel is looked at.
struct JobWorld
{
    QTemporaryDir dir;
    kvtest::FakeExtraction extraction;
    kvtest::ScriptedRecognizer recognizer;
    kv::AudioSegmentationService segmentation{dir.path()};
    kv::AudioProcessingViewModel job{extraction, recognizer, segmentation};
    QFuture<kv::RunOutcome> run;
};

// The transcript panel's real objects over a fresh database: a project with the given
// videos, the first one selected, each video holding the given segment texts (and, when it
// names seconds of audio, a WAV file of that length as its extracted audio). The job runs over
// a scripted extraction and recognizer, the recognizer without its model until told to work;
// the exporter refuses every export.
struct TranscriptWorld
{
    QTemporaryDir dir;
    TestDatabase database;
    kv::TranscriptRepository transcripts{*database.db};
    kv::SubtitleRepository subtitles{*database.db};
    std::unique_ptr<kv::AppState> state;
    kvtest::FakeExtraction extraction;
    kvtest::ScriptedRecognizer recognizer;
    kv::AudioSegmentationService segmentation{dir.path()};
    kvtest::RecordingExporter exporter;
    std::unique_ptr<kv::AudioProcessingViewModel> job;
    std::unique_ptr<kv::TranscriptViewModel> transcript;
    QStringList videoIds;
    std::unique_ptr<AssistantParts> assistant;
    // Replaced ones, kept while a panel made over them may still hold them.
    std::vector<std::unique_ptr<AssistantParts>> retiredAssistants;

    ~TranscriptWorld()
    {
        // Work still queued on the database's thread uses the repositories of these parts.
        database.db->dbQueue().finish(kv::DatabaseQueue::quitGrace);
        assistant.reset();
        retiredAssistants.clear();
        transcript.reset();
        if (state)
            state->setAudioProcessingViewModel(nullptr);
        job.reset();
        state.reset();
    }
};

// The settings window's real services: an in-memory keyring, a private settings folder
// and every provider pointed at a loopback server with a short time-out.
struct SettingsWorld
{
    LoopbackHttpServer server;
    kv::test::MemorySecretStore secrets;
    QTemporaryDir dir;
    kv::SettingsService service{secrets,
                                kv::test::loopbackEndpoints(server.baseUrl(), std::chrono::milliseconds(400)),
                                {dir.path()}};
    kv::SettingsViewModelFactory factory{service};
    // The main window's own view model, which follows every save.
    std::unique_ptr<kv::SettingsViewModel> main;
};

// What the panel tests need beyond the panels: the language service with the real
// tables, a loopback server that counts every connection (markup must never fetch),
// and, when KV_PANEL_SHOTS names a folder, pictures of the panels for a look by eye.
class PanelFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(kv::LocalizationService *localizationService READ localizationService CONSTANT)
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(int connections READ connections)
    Q_PROPERTY(kv::AppState *appState READ appState NOTIFY worldChanged)
    Q_PROPERTY(kv::TranscriptViewModel *transcriptViewModel READ transcriptViewModel NOTIFY worldChanged)
    Q_PROPERTY(kv::AudioProcessingViewModel *audioProcessingViewModel READ audioProcessingViewModel NOTIFY worldChanged)
    Q_PROPERTY(QStringList videoIds READ videoIds NOTIFY worldChanged)
    Q_PROPERTY(kv::SummaryViewModel *summaryViewModel READ summaryViewModel NOTIFY worldChanged)
    Q_PROPERTY(kv::AIChatViewModel *chatViewModel READ chatViewModel NOTIFY worldChanged)
    Q_PROPERTY(kv::SettingsViewModel *assistantSettings READ assistantSettings NOTIFY worldChanged)
    Q_PROPERTY(int assistantRequests READ assistantRequests)
    Q_PROPERTY(kv::SettingsViewModelFactory *settingsViewModelFactory READ settingsViewModelFactory NOTIFY worldChanged)
    Q_PROPERTY(int settingsNotifications READ settingsNotifications)
    Q_PROPERTY(int providerRequests READ providerRequests)
    Q_PROPERTY(int keyringReads READ keyringReads)

public:
    PanelFixture()
    {
        connect(&kv::NotificationCenter::instance(), &kv::NotificationCenter::posted, this,
                [this](const QString &name) {
                    if (name == kv::settingsDidChangeNotification)
                        ++m_settingsNotifications;
                });
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->close();
                socket->deleteLater();
            }
        });
    }

    kv::LocalizationService *localizationService() { return &m_localization; }
    int port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

    // Connects once itself and waits until the counting server has taken that connection: a
    // fetch the panels started before has been counted by then. The probe is not counted.
    Q_INVOKABLE bool probeConnections()
    {
        const int before = m_connections;
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, m_server.serverPort());
        if (!QTest::qWaitFor([&] { return m_connections > before; }, 10000))
            return false;
        --m_connections;
        return true;
    }
    // A pass through the event queue: work queued before it has run when it returns.
    Q_INVOKABLE bool roundTrip() { return kvtest::roundTripThroughQueue(); }
    // Returns once a timer of `ms` started now has fired and the queue has been passed: a
    // time-out of that length started before has run out and been handled.
    Q_INVOKABLE bool waitPastTimerOf(int ms) { return kvtest::waitPastTimerOf(ms) && kvtest::roundTripThroughQueue(); }

    kv::AppState *appState() const { return m_world ? m_world->state.get() : nullptr; }
    kv::TranscriptViewModel *transcriptViewModel() const { return m_world ? m_world->transcript.get() : nullptr; }
    kv::AudioProcessingViewModel *audioProcessingViewModel() const { return m_world ? m_world->job.get() : nullptr; }
    QStringList videoIds() const { return m_world ? m_world->videoIds : QStringList(); }
    kv::SummaryViewModel *summaryViewModel() const
    {
        return m_world && m_world->assistant ? &m_world->assistant->summary : nullptr;
    }
    kv::AIChatViewModel *chatViewModel() const
    {
        return m_world && m_world->assistant ? &m_world->assistant->chat : nullptr;
    }
    // The main window's settings view model over the assistant's services.
    kv::SettingsViewModel *assistantSettings() const
    {
        return m_world && m_world->assistant ? m_world->assistant->settings.get() : nullptr;
    }
    int assistantRequests() const
    {
        return m_world && m_world->assistant ? int(m_world->assistant->services.server.requests.size()) : 0;
    }

    // The real summary, chat and settings view models for the world built last, with `key`
    // in the keyring (none when empty); with `holdKeyRead` the keyring answers only on
    // releaseAssistantKeyRead().
    Q_INVOKABLE void buildAssistant(const QString &answer, const QString &key = QStringLiteral("sk-test-0123456789"),
                                    bool holdKeyRead = false)
    {
        QVERIFY(m_world);
        if (m_world->assistant)
            m_world->retiredAssistants.push_back(std::move(m_world->assistant));
        m_world->assistant =
            std::make_unique<AssistantParts>(*m_world->database.db, *m_world->state, answer, key, holdKeyRead);
        emit worldChanged();
    }
    Q_INVOKABLE void releaseAssistantKeyRead()
    {
        m_world->assistant->services.secrets.holdReads = false;
        m_world->assistant->services.secrets.releaseReads();
    }
    // The provider of the assistant built last answers every request with `text` as its reply.
    Q_INVOKABLE void answerProviderWithReply(const QString &text)
    {
        m_world->assistant->services.server.status = 200;
        m_world->assistant->services.server.body = kv::test::chatCompletionsAnswer(text);
    }
    // With `hold` the provider keeps its answers back until releaseProviderAnswers(), as a
    // slow provider does.
    Q_INVOKABLE void holdProviderAnswers(bool hold)
    {
        m_world->assistant->services.server.mode =
            hold ? LoopbackHttpServer::Mode::Hold : LoopbackHttpServer::Mode::Respond;
    }
    Q_INVOKABLE int heldProviderAnswers() const { return int(m_world->assistant->services.server.heldCount()); }
    Q_INVOKABLE void releaseProviderAnswers() { m_world->assistant->services.server.releaseHeld(); }
    // The provider takes each connection and closes it without an answer.
    Q_INVOKABLE void dropProviderConnections()
    {
        m_world->assistant->services.server.mode = LoopbackHttpServer::Mode::CloseConnection;
    }

    // The provider of the assistant built last answers every request with `status` and `body`.
    Q_INVOKABLE void answerProviderWith(int status, const QString &body)
    {
        m_world->assistant->services.server.status = status;
        m_world->assistant->services.server.body = body.toUtf8();
    }

    kv::SettingsViewModelFactory *settingsViewModelFactory() const
    {
        return m_settings ? &m_settings->factory : nullptr;
    }
    int settingsNotifications() const { return m_settingsNotifications; }
    int providerRequests() const { return m_settings ? m_settings->server.connections : 0; }
    int keyringReads() const { return m_settings ? m_settings->secrets.reads : 0; }

    // The main window's settings view model over the settings built last, made on the first
    // call; with `holdKeyReads` its keyring reads wait for releaseKeyReads().
    Q_INVOKABLE kv::SettingsViewModel *mainSettings(bool holdKeyReads)
    {
        if (!m_settings->main) {
            m_settings->secrets.holdReads = holdKeyReads;
            m_settings->main = std::make_unique<kv::SettingsViewModel>(m_settings->service);
            m_settings->main->followSavedSettings();
            QQmlEngine::setObjectOwnership(m_settings->main.get(), QQmlEngine::CppOwnership);
        }
        return m_settings->main.get();
    }
    // The keyring of the settings built last is locked (or its prompt was refused): every
    // read fails as access denied, the stored key out of reach.
    Q_INVOKABLE void lockKeyring()
    {
        m_settings->secrets.readFailure = kv::KeyringError{kv::KeyringError::Kind::accessDenied};
    }
    Q_INVOKABLE void releaseKeyReads()
    {
        m_settings->secrets.holdReads = false;
        m_settings->secrets.releaseReads();
    }

    // Fresh settings services; `file` is written as settings.json when not empty, `key`
    // stored in the keyring when not empty. `keyTestStatus` 0 means the server stays silent.
    Q_INVOKABLE void buildSettings(const QString &file, const QString &key, int keyTestStatus)
    {
        m_retiredSettings = std::move(m_settings);
        m_settings = std::make_unique<SettingsWorld>();
        if (!file.isEmpty())
            QVERIFY(!kv::writeFileAtomically(m_settings->dir.filePath(QStringLiteral("settings.json")), file.toUtf8()));
        if (!key.isEmpty())
            m_settings->secrets.item = key;
        m_settings->server.mode =
            keyTestStatus == 0 ? LoopbackHttpServer::Mode::Silent : LoopbackHttpServer::Mode::Respond;
        m_settings->server.status = keyTestStatus;
        m_settings->server.body = "{}";
        m_settingsNotifications = 0;
        emit worldChanged();
    }
    Q_INVOKABLE QString settingsFile() const
    {
        QFile file(m_settings->dir.filePath(QStringLiteral("settings.json")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    Q_INVOKABLE QString storedLanguage() const { return QSettings().value(QStringLiteral("app_language")).toString(); }
    Q_INVOKABLE QString storedKey() const { return m_settings->secrets.item.value_or(QString()); }
    Q_INVOKABLE int keyringWrites() const { return m_settings->secrets.writes + m_settings->secrets.removes; }

    // `videos`: [{ title, segments: [text, ...], status, chat, summary }]; segments start 10 s
    // apart; the status, when given, replaces the one the segments imply; `chat` is the
    // stored chat, oldest first, as "u" (a question) or "a" (an answer) per message, with
    // its own text after a colon ("u:text"); `summary` is a stored summary
    // { overview, keyPoints, actionItems }.
    Q_INVOKABLE void buildWorld(const QVariantList &videos)
    {
        m_retired = std::move(m_world);
        m_world = std::make_unique<TranscriptWorld>();
        TranscriptWorld &w = *m_world;
        kv::Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("课程");
        project.createdAt = project.updatedAt = QDateTime::currentDateTime();
        QVERIFY(kv::ProjectRepository(*w.database.db).createProject(project));
        for (const QVariant &entry : videos) {
            const QVariantMap map = entry.toMap();
            kv::VideoItem video;
            video.id = QUuid::createUuid();
            video.title = map.value(QStringLiteral("title")).toString();
            video.duration = 120;
            video.createdAt = QDateTime::currentDateTime();
            // Its transcript's "saved at" time then differs from anything saved during the test.
            video.updatedAt = video.createdAt.addSecs(-7200);
            const QStringList texts = map.value(QStringLiteral("segments")).toStringList();
            if (const int seconds = map.value(QStringLiteral("audioSeconds")).toInt(); seconds > 0) {
                const QString wav = w.dir.filePath(video.id.toString(QUuid::WithoutBraces) + QStringLiteral(".wav"));
                QVERIFY(kvtest::writeRampWav(wav, qint64(seconds) * 16000));
                video.audioFileURL = QUrl::fromLocalFile(wav);
                video.audioExtractionStatus = kv::AudioExtractionStatus::completed;
            }
            video.status = texts.isEmpty() ? kv::TranscriptionStatus::notStarted : kv::TranscriptionStatus::done;
            if (map.contains(QStringLiteral("status")))
                video.status =
                    kv::fromRaw<kv::TranscriptionStatus>(map.value(QStringLiteral("status")).toString()).value();
            QVERIFY(kv::VideoRepository(*w.database.db).saveVideo(video, project.id));
            if (!texts.isEmpty()) {
                kv::Transcript transcript;
                transcript.id = QUuid::createUuid();
                transcript.videoID = video.id;
                for (qsizetype i = 0; i < texts.size(); ++i) {
                    kv::TranscriptSegment segment;
                    segment.id = QUuid::createUuid();
                    segment.startTime = 10.0 * double(i);
                    segment.endTime = segment.startTime + 9;
                    segment.text = texts.at(i);
                    transcript.segments.append(segment);
                }
                transcript.createdAt = transcript.updatedAt = QDateTime::currentDateTime();
                QVERIFY(w.transcripts.saveTranscript(transcript, video.id));
            }
            QDateTime sent = QDateTime::currentDateTime().addSecs(-3600);
            for (const QString &entry : map.value(QStringLiteral("chat")).toStringList()) {
                const bool question = entry.startsWith(u'u');
                const qsizetype colon = entry.indexOf(u':');
                const QString text = colon >= 0 ? entry.mid(colon + 1)
                    : question                  ? QStringLiteral("问题")
                                                : QStringLiteral("回答");
                sent = sent.addSecs(1);
                const kv::ChatMessage message{QUuid::createUuid(),
                                              question ? kv::ChatRole::user : kv::ChatRole::assistant, text, sent,
                                              std::nullopt};
                QVERIFY(kv::ChatRepository(*w.database.db).saveMessage(message, video.id));
            }
            if (map.contains(QStringLiteral("summary"))) {
                const QVariantMap stored = map.value(QStringLiteral("summary")).toMap();
                kv::Summary summary;
                summary.id = QUuid::createUuid();
                summary.videoID = video.id;
                summary.overview = stored.value(QStringLiteral("overview")).toString();
                summary.keyPoints = stored.value(QStringLiteral("keyPoints")).toStringList();
                summary.actionItems = stored.value(QStringLiteral("actionItems")).toStringList();
                summary.createdAt = summary.updatedAt = QDateTime::currentDateTime();
                QVERIFY(
                    kv::SummaryRepository(*w.database.db).saveSummary(summary, video.id, kv::SummaryType::overview));
            }
            w.videoIds.append(video.id.toString(QUuid::WithoutBraces));
        }
        w.recognizer.unavailable =
            kv::TranscriptionError::recognizerUnusable(QStringLiteral("找不到 Whisper 模型文件"));
        w.exporter.failure =
            kv::TranscriptExportError{kv::TranscriptExportError::Kind::fileAccessError, QStringLiteral("只读文件夹")};
        w.state = kvtest::productionState(*w.database.db);
        QTRY_VERIFY(w.state->isLoaded());
        w.job = std::make_unique<kv::AudioProcessingViewModel>(w.extraction, w.recognizer, w.segmentation);
        w.state->setAudioProcessingViewModel(w.job.get());
        w.transcript =
            std::make_unique<kv::TranscriptViewModel>(w.transcripts, w.subtitles, w.database.db->dbQueue(),
                                                      std::make_unique<kv::DefaultSubtitleService>(), w.exporter);
        w.transcript->setAudioProcessingViewModel(w.job.get());
        w.transcript->setAppState(w.state.get());
        w.state->selectProject(project.id);
        if (!w.videoIds.isEmpty())
            w.state->selectVideo(QUuid::fromString(w.videoIds.first()));
        emit worldChanged();
    }

    // A fresh transcription job over scripted services, idle.
    Q_INVOKABLE kv::AudioProcessingViewModel *buildJob()
    {
        if (m_job)
            m_retiredJobs.push_back(std::move(m_job));
        m_job = std::make_unique<JobWorld>();
        QQmlEngine::setObjectOwnership(&m_job->job, QQmlEngine::CppOwnership);
        return &m_job->job;
    }
    // Starts a run of the job built last over a video whose sound cuts into `pieces` pieces;
    // with `holdExtraction` the extraction waits for releaseExtraction(), and the recognizer
    // call for piece `heldPiece` (0-based, -1 for none) waits for releaseRecognizer().
    Q_INVOKABLE void startRun(int pieces, int heldPiece, bool holdExtraction)
    {
        JobWorld &w = *m_job;
        const QString wav = w.dir.filePath(QStringLiteral("sound.wav"));
        QVERIFY(kvtest::writeRampWav(wav, qint64(pieces) * 60 * 16000));
        w.extraction.wavToGive = wav;
        w.extraction.hold = holdExtraction;
        w.recognizer.holdPiece = heldPiece;
        kv::VideoItem video;
        video.id = QUuid::createUuid();
        video.title = QStringLiteral("第一课");
        video.fileURL = QUrl::fromLocalFile(w.dir.filePath(QStringLiteral("lesson.mp4")));
        w.run = w.job.transcribeAudioInSegments(video, {});
    }
    Q_INVOKABLE bool extractionHeld() const { return m_job->extraction.holding(); }
    Q_INVOKABLE void releaseExtraction() { m_job->extraction.release(); }
    Q_INVOKABLE bool recognizerHeld() const { return m_job->recognizer.holding(); }
    Q_INVOKABLE void releaseRecognizer() { m_job->recognizer.release(); }
    Q_INVOKABLE bool runEnded() const { return m_job->run.isFinished(); }

    // The database file may not grow any more, as on a full disk.
    Q_INVOKABLE void fillDisk()
    {
        QVERIFY(m_world->database.db->write([](kv::Connection &c) {
            c.execute("PRAGMA max_page_count = 1");
            return 0;
        }));
    }
    Q_INVOKABLE int storedChatMessages(const QString &videoId)
    {
        const auto stored = kv::ChatRepository(*m_world->database.db).fetchMessages(QUuid::fromString(videoId));
        return stored ? int(stored->size()) : -1;
    }

    // The world's recognizer has its model from now on: each piece gives one segment, and the
    // call for piece `heldPiece` (0-based, -1 for none) waits for releaseWorldRecognizer().
    Q_INVOKABLE void giveWorldRecognizerItsModel(int heldPiece)
    {
        m_world->recognizer.unavailable.reset();
        m_world->recognizer.holdPiece = heldPiece;
        m_world->recognizer.outcome = [](int piece, int) { return kvtest::pieceSegments(piece, 1); };
    }
    Q_INVOKABLE bool worldRecognizerHeld() const { return m_world->recognizer.holding(); }
    Q_INVOKABLE void releaseWorldRecognizer() { m_world->recognizer.release(); }

    Q_INVOKABLE void setLanguage(const QString &raw) { m_localization.setCurrentLanguageRaw(raw); }

    Q_INVOKABLE bool shotsWanted() const { return !qEnvironmentVariableIsEmpty("KV_PANEL_SHOTS"); }
    // Saves a picture of `item` as <KV_PANEL_SHOTS>/<name>.png.
    Q_INVOKABLE void shoot(QQuickItem *item, const QString &name)
    {
        const QString folder = qEnvironmentVariable("KV_PANEL_SHOTS");
        if (folder.isEmpty() || !item)
            return;
        QDir().mkpath(folder);
        const QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
        if (!grab)
            return;
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        QFile::remove(path);
        connect(grab.data(), &QQuickItemGrabResult::ready, this, [grab, path] { grab->saveToFile(path); });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 5000);
    }

    void attach(QQmlEngine *engine) { m_localization.setEngine(engine); }

signals:
    void worldChanged();

private:
    std::unique_ptr<JobWorld> m_job;
    // Kept until the end: a panel made over an earlier object may still hold it.
    std::vector<std::unique_ptr<JobWorld>> m_retiredJobs;
    std::unique_ptr<SettingsWorld> m_settings;
    std::unique_ptr<SettingsWorld> m_retiredSettings;
    int m_settingsNotifications = 0;
    std::unique_ptr<TranscriptWorld> m_world;
    std::unique_ptr<TranscriptWorld> m_retired;
    kv::LocalizationService m_localization;
    QTcpServer m_server;
    int m_connections = 0;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("kelvarion"));
        QCoreApplication::setApplicationName(QStringLiteral("kelvarion"));
        m_fixture = std::make_unique<PanelFixture>();
        qmlRegisterSingletonInstance("KelvarionPanelsTest", 1, 0, "PanelFixture", m_fixture.get());
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        m_fixture->attach(engine);
    }
    // Its translators go while the application still exists.
    void cleanupTestCase() { m_fixture.reset(); }

private:
    std::unique_ptr<PanelFixture> m_fixture;
};

int main(int argc, char **argv)
{
    kv::test::isolateUserFolders();
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "panels", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_panels.moc"
