#include "DamagedDatabase.h"
#include "DatabaseWork.h"
#include "Fakes.h"
#include "QueueRoundTrip.h"
#include "StudyViewModels.h"
#include "TestSupport.h"
#include "app/AVPlayerVideoService.h"
#include "app/AppState.h"
#include "app/ImportFlow.h"
#include "app/LocalizationService.h"
#include "app/SidebarViewModel.h"
#include "app/WindowAlertPresenter.h"
#include "database/AppDatabase.h"
#include "database/Connection.h"
#include "database/SubtitleRepository.h"
#include "model/Deliver.h"
#include "model/Enum.h"
#include "model/SubtitleService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QLocale>
#include <QLoggingCategory>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

using namespace kv;

// The real objects the application hands to the window, over a fresh database file for
// each test; reached from QML as the singleton Fixture of module KelvarionTest.
class Fixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(kv::AppState *appState READ appState NOTIFY rebuilt)
    Q_PROPERTY(kv::ImportFlow *importFlow READ importFlow NOTIFY rebuilt)
    Q_PROPERTY(kv::ImportFlow *libraryImportFlow READ libraryImportFlow NOTIFY rebuilt)
    Q_PROPERTY(kv::WindowAlertPresenter *alertPresenter READ alertPresenter NOTIFY rebuilt)
    Q_PROPERTY(kv::SidebarViewModel *sidebarViewModel READ sidebarViewModel NOTIFY rebuilt)
    Q_PROPERTY(kv::LocalizationService *localizationService READ localizationService CONSTANT)
    // The study panels' view models, as the window's initial properties.
    Q_PROPERTY(QVariantMap studyViewModels READ studyViewModels NOTIFY rebuilt)
    Q_PROPERTY(int imports READ imports)
    Q_PROPERTY(QVariantList responses READ responses NOTIFY responded)

    // One test's objects, in the order they can be destroyed.
    struct Objects
    {
        QTemporaryDir dir;
        test::TestLibrary library;
        test::FakeImportService *importer = nullptr;
        std::unique_ptr<AppState> state;
        std::unique_ptr<SidebarViewModel> sidebar;
        std::unique_ptr<ImportFlow> flow;
        std::unique_ptr<ImportFlow> libraryFlow;
        std::unique_ptr<test::StudyViewModels> study;
        WindowAlertPresenter presenter;
        QVariantList responses;

        ~Objects()
        {
            study.reset();
            libraryFlow.reset();
            flow.reset();
            sidebar.reset();
            state.reset();
        }
    };

public:
    AppState *appState() const { return m_current->state.get(); }
    ImportFlow *importFlow() const { return m_current->flow.get(); }
    ImportFlow *libraryImportFlow() const { return m_current->libraryFlow.get(); }
    WindowAlertPresenter *alertPresenter() const { return &m_current->presenter; }
    SidebarViewModel *sidebarViewModel() const { return m_current->sidebar.get(); }
    // Without tables, so texts show as their keys.
    LocalizationService *localizationService() { return &m_localization; }
    QVariantMap studyViewModels() const { return m_current->study->windowProperties(); }
    int imports() const { return m_current->importer->calls; }
    QVariantList responses() const { return m_current->responses; }

    // Fresh objects for the next window. The previous ones live one round longer: the
    // window that used them goes away only once the event loop runs again.
    Q_INVOKABLE void reset()
    {
        m_retired = std::move(m_current);
        m_current = std::make_unique<Objects>();
        Objects &o = *m_current;
        auto importer = std::make_unique<test::FakeImportService>();
        o.importer = importer.get();
        o.state = o.library.startState(std::move(importer), test::PlayerEngine::real);
        o.sidebar = std::make_unique<SidebarViewModel>(*o.state);
        o.flow = std::make_unique<ImportFlow>(*o.state, ImportFlow::toolbarNaming());
        o.libraryFlow = std::make_unique<ImportFlow>(*o.state, ImportFlow::libraryNaming());
        o.study = std::make_unique<test::StudyViewModels>(o.library.database(), *o.state);
        emit rebuilt();
    }

    // The library file damaged where the videos are, as a failing disk would, and read again.
    Q_INVOKABLE bool damageLibrary()
    {
        if (!damageTable(m_current->library.database().filePath(), "videos"))
            return false;
        appState()->syncProjectsFromDatabase();
        return true;
    }

    // A value in the user settings, as a previous run left it.
    Q_INVOKABLE void setSetting(const QString &key, const QVariant &value) { QSettings().setValue(key, value); }
    Q_INVOKABLE void removeSetting(const QString &key) { QSettings().remove(key); }

    // Drops every object of the last test.
    void release()
    {
        m_current.reset();
        m_retired.reset();
    }

    // A stored project, selected; returns its id.
    Q_INVOKABLE QString addProject(const QString &name)
    {
        return kvtest::resultOf(appState()->createProject(name, {}))
            .value_or(Project())
            .id.toString(QUuid::WithoutBraces);
    }

    // A stored video of the selected project, on `file` (none: no file); returns its id.
    Q_INVOKABLE QString addVideo(const QString &title, double seconds, const QString &file = {})
    {
        VideoItem video = test::makeVideo(title, file);
        video.duration = seconds;
        if (!kvtest::resultOf(appState()->addVideoToCurrentProject(video)))
            return {}; // not stored: the caller finds no video
        return video.id.toString(QUuid::WithoutBraces);
    }

    // A stored video with a transcription status and a playback progress.
    Q_INVOKABLE QString addVideoWithState(const QString &title, const QString &file, const QString &status,
                                          double progress)
    {
        VideoItem video = test::makeVideo(title, file);
        video.duration = 2;
        video.status = fromRaw<TranscriptionStatus>(status).value_or(TranscriptionStatus::idle);
        video.progress = progress;
        if (!kvtest::resultOf(appState()->addVideoToCurrentProject(video)))
            return {}; // not stored: the caller finds no video
        return video.id.toString(QUuid::WithoutBraces);
    }

    // Stores subtitles of one cue for a stored video.
    Q_INVOKABLE bool addCue(const QString &videoId, const QString &text, double start, double end)
    {
        SubtitleData data;
        data.videoId = QUuid(videoId);
        data.cues = {{QUuid::createUuid(), start, end, text, std::nullopt}};
        data.createdAt = QDateTime::currentDateTime();
        return bool(SubtitleRepository(m_current->library.database()).replaceSubtitles(data, data.videoId));
    }

    // The background colour of the global subtitle style stored in this test's database.
    Q_INVOKABLE QString storedSubtitleBackground()
    {
        return GlobalSubtitleStyle::loadFromDatabase(m_current->library.database()).backgroundColor;
    }

    // From now on every write of the global subtitle style row to this test's database is
    // counted, whoever makes it (the database notes it itself).
    Q_INVOKABLE bool countStyleWrites()
    {
        return bool(m_current->library.database().write([](Connection &c) {
            c.execute("CREATE TEMP TABLE IF NOT EXISTS style_writes(value TEXT)");
            c.execute("CREATE TEMP TRIGGER IF NOT EXISTS style_inserted AFTER INSERT ON app_settings "
                      "WHEN NEW.key = 'global_subtitle_style' BEGIN INSERT INTO style_writes VALUES (NEW.value); END");
            c.execute("CREATE TEMP TRIGGER IF NOT EXISTS style_updated AFTER UPDATE ON app_settings "
                      "WHEN NEW.key = 'global_subtitle_style' BEGIN INSERT INTO style_writes VALUES (NEW.value); END");
            return 0;
        }));
    }
    // The background colours of the counted writes, in the order written.
    Q_INVOKABLE QStringList styleWrites()
    {
        const auto values = m_current->library.database().read([](Connection &c) {
            QStringList backgrounds;
            Query query(c, "SELECT value FROM style_writes ORDER BY rowid");
            while (query.next())
                backgrounds << QJsonDocument::fromJson(query.text(0).toUtf8())
                                   .object()
                                   .value(QStringLiteral("backgroundColor"))
                                   .toString();
            return backgrounds;
        });
        return values ? *values : QStringList{QStringLiteral("unreadable")};
    }

    // A server on 127.0.0.1 that counts the connections made to it; returns its port.
    Q_INVOKABLE int startLoopbackServer()
    {
        m_loopbackConnections = 0;
        m_loopback.close();
        if (!m_loopback.listen(QHostAddress::LocalHost, 0))
            return 0;
        if (!m_loopbackCounting) {
            m_loopbackCounting = true;
            connect(&m_loopback, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *socket = m_loopback.nextPendingConnection()) {
                    ++m_loopbackConnections;
                    socket->close();
                    socket->deleteLater();
                }
            });
        }
        return m_loopback.serverPort();
    }
    Q_INVOKABLE int loopbackConnections() const { return m_loopbackConnections; }
    // Connects once itself and waits until the server has counted it: a fetch started before
    // has been counted by then. The probe is not counted.
    Q_INVOKABLE bool probeLoopback()
    {
        const int before = m_loopbackConnections;
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, m_loopback.serverPort());
        if (!QTest::qWaitFor([&] { return m_loopbackConnections > before; }, 10000))
            return false;
        --m_loopbackConnections;
        return true;
    }
    // A pass through the event queue: work queued before it has run when it returns.
    Q_INVOKABLE bool roundTrip() { return kvtest::roundTripThroughQueue(); }
    // The reads and writes handed to the database's thread so far have come back.
    Q_INVOKABLE bool finishDatabaseWork()
    {
        return kvtest::finishDatabaseWork(m_current->library.database().dbQueue());
    }

    // A generated two-second clip in the test's folder.
    Q_INVOKABLE QString makeClip(const QString &name, bool withPicture)
    {
        return test::makeMedia(m_current->dir.path(), name, {.seconds = 2, .video = withPicture});
    }

    // A change to one video of the selected project.
    Q_INVOKABLE void setVideoProgress(const QString &videoId, double progress)
    {
        QVERIFY(kvtest::resultOf(appState()->updateVideoProgress(QUuid(videoId), progress)));
    }

    Q_INVOKABLE void setPlayerError(const QString &message)
    {
        appState()->playerViewModel()->setError(message.isEmpty() ? std::nullopt : std::optional<QString>(message));
    }

    // Presents an upgrade alert as the update check does; the answers collect in `responses`
    // (0 and 1 for the buttons, -1 for a dismissal).
    Q_INVOKABLE void presentAlert(const QString &title, const QString &text, const QStringList &buttons, bool warning)
    {
        UpgradeAlert alert;
        alert.title = title;
        alert.text = text;
        alert.buttons = buttons;
        alert.warning = warning;
        onResult(this, m_current->presenter.present(alert), [this, objects = m_current.get()](AlertResponse response) {
            objects->responses.append(response == AlertResponse::First        ? 0
                                          : response == AlertResponse::Second ? 1
                                                                              : -1);
            emit responded();
        });
    }

signals:
    void rebuilt();
    void responded();

private:
    QTcpServer m_loopback;
    int m_loopbackConnections = 0;
    bool m_loopbackCounting = false;
    LocalizationService m_localization{nullptr, QLocale::system(), QStringLiteral(":/no-tables")};
    std::unique_ptr<Objects> m_current;
    std::unique_ptr<Objects> m_retired;
};

// Makes the compiled module importable, as the application does, and the fixture reachable.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("kelvarion"));
        QCoreApplication::setApplicationName(QStringLiteral("kelvarion"));
        m_fixture = std::make_unique<Fixture>();
        qmlRegisterSingletonInstance("KelvarionTest", 1, 0, "Fixture", m_fixture.get());
    }
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
    // The last test's objects go after its window (whose deletion is deferred) and while
    // the application still exists, as in the application.
    void cleanupTestCase()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_fixture->release();
    }

private:
    std::unique_ptr<Fixture> m_fixture;
};

int main(int argc, char **argv)
{
    // Nothing a view does in a test may reach the user's own folders.
    kv::test::isolateUserFolders();
    // The machine has no sound server; the player's complaints about it are not the window's.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.multimedia*=false"));
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "views", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_views.moc"
