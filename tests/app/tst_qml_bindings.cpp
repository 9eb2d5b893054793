/*
 * Runs QML snippets against C++ objects in a test process: one window holds the import dialog,
 * another item binds to the application state and an import flow. Before each test function init()
 * builds an engine, an importer and the window, and cleanup() tears them down, so no dialog state
 * passes from one test to the next. Requests start on the C++ side and their futures are checked
 * after QML reacts; the state test goes the other way, starting the import from QML and checking
 * models and storage in C++.
 */
#include "Fakes.h"
#include "TestSupport.h"

#include "app/AVPlayerVideoService.h"
#include "app/AppState.h"
#include "app/ImportFlow.h"

#include "app/VideoImport.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QtQml/QQmlExtensionPlugin>

// The plugin is linked in statically, and this macro pulls in its registration; without it the
// `import Kelvarion` lines below would not find the types.
Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

using namespace kv;

namespace {

// Takes the place of the translation lookup by returning the key itself, which is why the title
// test expects "fileimporter.title" and needs no language table.
QString keyText(const char *key)
{
    return QString::fromUtf8(key);
}

} // namespace

// The objects as QML sees them: the open dialog answering its importer once, and the
// state, lists and player the views bind to.
class TestQmlBindings : public QObject
{
    Q_OBJECT
    std::unique_ptr<QQmlEngine> m_engine;
    // Declared after the engine so that implicit destruction also removes the window first.
    std::unique_ptr<QObject> m_window;
    FileImporterService *m_importer = nullptr;

    QObject *dialog() const
    {
        return m_window->findChild<QObject *>(QStringLiteral("importDialog"))->property("dialog").value<QObject *>();
    }

private slots:
    void init()
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_importer = new FileImporterService(m_engine.get(), keyText);
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick\nimport Kelvarion\n"
                          "Window { id: win; required property FileImporterService importer\n"
                          "  VideoImportDialog { objectName: \"importDialog\"; importer: win.importer } }",
                          QUrl(QStringLiteral("qrc:/window.qml")));
        // The required property has to be given at creation; set afterwards it would come too
        // late, and create would yield no object and fail the check below.
        m_window.reset(
            component.createWithInitialProperties({{QStringLiteral("importer"), QVariant::fromValue(m_importer)}}));
        QVERIFY2(m_window, qPrintable(component.errorString()));
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
    }

    void dialogShowsTheImporterTexts()
    {
        QCOMPARE(dialog()->property("title").toString(), QStringLiteral("fileimporter.title"));
        QVERIFY(dialog()->property("nameFilters").toStringList().first().contains(QLatin1String("*.mp4")));
        QCOMPARE(dialog()->property("modality").toInt(), int(Qt::NonModal));
    }

    // Choosing a file goes through the platform's own selection, which cannot be driven
    // offscreen; the answer it gives (choose) is covered with the importer itself.
    void cancelAnswersTheRequestOnce()
    {
        QFuture<FileImporterService::Picked> picked = m_importer->presentFilePicker();
        QTRY_VERIFY(dialog()->property("visible").toBool());
        QMetaObject::invokeMethod(dialog(), "reject");
        QTRY_VERIFY(picked.isFinished());
        QCOMPARE(picked.resultCount(), 1);
        QVERIFY(std::holds_alternative<VideoImportError>(picked.result()));
        QCOMPARE(std::get<VideoImportError>(picked.result()).description(), QStringLiteral("用户取消了文件选择"));
        QVERIFY(!m_importer->isPresenting());
    }

    // A window closed while the dialog is open still answers the request.
    void destroyedWhileOpenFails()
    {
        QFuture<FileImporterService::Picked> picked = m_importer->presentFilePicker();
        // The check that follows runs without an event loop turn, so the answer must be given
        // during destruction itself, not queued.
        m_window.reset();
        QVERIFY(picked.isFinished());
        QCOMPARE(picked.resultCount(), 1);
        QVERIFY(!m_importer->isPresenting());
    }

    // What the views bind to: list models with roles, the player's mirror, the import flow.
    void stateIsUsableFromQml()
    {
        test::TestLibrary library;
        const Project project = library.storeProject(test::makeProject(QStringLiteral("课程")));
        library.storeVideo(project.id, test::makeVideo(QStringLiteral("第一讲")));
        auto importer = std::make_unique<test::FakeImportService>();
        importer->results.append(test::makeVideo(QStringLiteral("第二讲")));
        // The state takes over the fake importer here; its single prepared result is what the
        // later import delivers.
        std::unique_ptr<AppState> state = library.startState(std::move(importer));
        ImportFlow flow(*state, ImportFlow::toolbarNaming());

        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick\nimport Kelvarion\n"
                          "Item { required property AppState appState; required property ImportFlow importFlow\n"
                          "  property int projectCount: appState.projects.count\n"
                          "  property string firstVideo: videos.count > 0 ? videos.itemAt(0).title : ''\n"
                          "  property string playerTitle: appState.playerViewModel.videoTitle\n"
                          "  property bool stored: false\n"
                          "  Repeater { id: videos; model: appState.currentProjectVideos\n"
                          "    Item { property string title: model.title } }\n"
                          "  Connections { target: importFlow\n"
                          "    function onFinished(imported) { stored = imported } }\n"
                          "  function runImport() { importFlow.start() } }",
                          QUrl(QStringLiteral("qrc:/state.qml")));
        // Declared after the state and the flow, so it is destroyed before them and its bindings
        // do not outlive the objects they read.
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({{QStringLiteral("appState"), QVariant::fromValue(state.get())},
                                                   {QStringLiteral("importFlow"), QVariant::fromValue(&flow)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("projectCount").toInt(), 1);
        QCOMPARE(root->property("firstVideo").toString(), QStringLiteral("第一讲"));
        // The selected video is named from the moment it is selected, though it has no file to open.
        QCOMPARE(root->property("playerTitle").toString(), QStringLiteral("第一讲"));
        QMetaObject::invokeMethod(root.get(), "runImport");
        // onFinished sets this with the flow's outcome, so waiting here covers both completion and
        // success.
        QTRY_VERIFY(root->property("stored").toBool());
        // One video stored beforehand plus one imported makes two, checked in the live model and
        // again in the library so that an import kept just in memory would fail.
        QCOMPARE(state->currentProjectVideos().size(), 2);
        QCOMPARE(library.storedVideos(project.id).size(), 2);
    }
};

KV_APP_TEST_MAIN(TestQmlBindings)
#include "tst_qml_bindings.moc"
