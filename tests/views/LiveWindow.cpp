/*
 * Builds the application's main window over a database in a temporary folder and gives callers
 * ways to fill it and look at it. The constructor opens the database and builds the state and view
 * models on it; load() hands them to a QML engine and waits for the window to be shown. item() and
 * grab() read the window pointer that load() sets, so load() has to succeed first. addVideo()
 * works on the state and database alone.
 */
#include "LiveWindow.h"
#include "DatabaseWork.h"
#include "ProductionState.h"

#include "app/LocalizationService.h"
#include "database/AppDatabase.h"
#include "database/SubtitleRepository.h"

#include <QFontDatabase>
#include <QQuickStyle>
#include <QTest>

namespace kv::test {

LiveWindow::LiveWindow(const SubtitleStyle &style)
    : m_database(m_dir.filePath(QStringLiteral("kelvarion.sqlite")))
{
    if (const auto opened = m_database.open(); !opened)
        qFatal("cannot open the window's database: %s", qPrintable(opened.error().description()));
    GlobalSubtitleStyle::saveToDatabase(style, m_database);
    m_state = kvtest::productionState(m_database);
    // The library is read on the database's thread; the window starts from what it found.
    if (!QTest::qWaitFor([this] { return m_state->isLoaded(); }, 60000))
        qWarning("the library's first read did not finish");
    m_sidebar = std::make_unique<SidebarViewModel>(*m_state);
    m_importFlow = std::make_unique<ImportFlow>(*m_state, ImportFlow::toolbarNaming());
    m_libraryImportFlow = std::make_unique<ImportFlow>(*m_state, ImportFlow::libraryNaming());
    m_study = std::make_unique<StudyViewModels>(m_database, *m_state);
}

LiveWindow::~LiveWindow()
{
    // The engine goes first, as its QML objects hold plain pointers to the view models. The study
    // models go before the state, because their destructor still calls into it. The database is a
    // member and outlives this body.
    m_engine.reset();
    m_study.reset();
    m_libraryImportFlow.reset();
    m_importFlow.reset();
    m_sidebar.reset();
    m_state.reset();
}

QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, const WindowObjects &objects)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    QVariantMap properties = objects.study->windowProperties();
    properties.insert({
        {QStringLiteral("appState"), QVariant::fromValue<QObject *>(objects.state)},
        {QStringLiteral("localizationService"), QVariant::fromValue<QObject *>(&LocalizationService::shared())},
        {QStringLiteral("sidebarViewModel"), QVariant::fromValue<QObject *>(objects.sidebar)},
        {QStringLiteral("importFlow"), QVariant::fromValue<QObject *>(objects.importFlow)},
        {QStringLiteral("libraryImportFlow"), QVariant::fromValue<QObject *>(objects.libraryImportFlow)},
        {QStringLiteral("alertPresenter"), QVariant::fromValue<QObject *>(objects.presenter)},
    });
    // Has to precede load(): initial properties are applied while the root object is being
    // created, which is how its required properties get their values.
    engine.setInitialProperties(properties);
    engine.load(QUrl(QStringLiteral("qrc:/Kelvarion/main/Main.qml")));
    // load() returns nothing; a window that could not be built shows only as an empty root list.
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
}

bool LiveWindow::load()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    LocalizationService::shared().setEngine(m_engine.get());
    // In the field order of WindowObjects. Both import flows have the same type, so swapping them
    // would still compile.
    m_window = loadMainWindow(*m_engine,
                              {m_state.get(), m_sidebar.get(), m_importFlow.get(), m_libraryImportFlow.get(),
                               &m_presenter, m_study.get()});
    if (!m_window)
        return false;
    m_window->requestActivate();
    return QTest::qWaitForWindowExposed(m_window) && waitForPanels(m_window);
}

bool waitForPanels(QQuickWindow *window)
{
    // A root without this property reads as false, so the wait would run its full minute.
    return QTest::qWaitFor([window] { return window->property("panelsReady").toBool(); }, 60000);
}

VideoItem LiveWindow::addVideo(const QString &title, const QString &file, const QString &cue, double start, double end)
{
    VideoItem video;
    video.id = QUuid::createUuid();
    video.title = title;
    // Fixed, whatever the cue: start and end are stored unchecked.
    video.duration = 4;
    video.status = TranscriptionStatus::completed;
    if (!file.isEmpty())
        video.fileURL = QUrl::fromLocalFile(file);
    video.createdAt = video.updatedAt = QDateTime::currentDateTime();
    if (!kvtest::resultOf(m_state->addVideoToCurrentProject(video)))
        qWarning("the video %s was not stored", qPrintable(title));
    if (!cue.isEmpty()) {
        SubtitleData data;
        data.videoId = video.id;
        data.cues = {{QUuid::createUuid(), start, end, cue, std::nullopt}};
        data.createdAt = QDateTime::currentDateTime();
        SubtitleRepository(m_database).replaceSubtitles(data, video.id);
    }
    return video;
}

void prepareApplication(QGuiApplication &app)
{
    QCoreApplication::setOrganizationName(QStringLiteral("kelvarion"));
    QCoreApplication::setApplicationName(QStringLiteral("kelvarion"));
    // Takes effect only if set before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    if (QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")))
        app.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
}

QQuickItem *findItem(QQuickWindow *window, const QString &name)
{
    // From the root, so that the contents of open popups (in the overlay) are found too.
    QQuickItem *root =
        window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    // Searched level by level, so of two items with the same name the one nearer the root is
    // returned.
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *candidate = pending.takeFirst();
        if (candidate->objectName() == name)
            return candidate;
        pending += candidate->childItems();
    }
    return nullptr;
}

QQuickItem *LiveWindow::item(const QString &name) const
{
    return findItem(m_window, name);
}

QRectF LiveWindow::sceneRect(QQuickItem *item) const
{
    // Starts at (0, 0) because the mapping adds the item's position: x 10 in a parent at scene x
    // 100 gives 110.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QImage LiveWindow::grab() const
{
    // The image is in device pixels: at a ratio of 2, scene x 110 is image column 220.
    return m_window->grabWindow();
}

} // namespace kv::test
