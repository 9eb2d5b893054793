// Picking a video in a list of 1000: the time from the click's selection to the updated
// list (bindings applied), and to the next rendered frame, with the count of model resets
// and row moves the pick caused; each pick takes turns with the same pick in a bare ListView
// of as many rows (setting its current index). Prints figures; the windows render offscreen.

#include "BenchFigures.h"

#include "app/AppState.h"
#include "app/ImportFlow.h"
#include "database/AppDatabase.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

using namespace kv;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QTextStream out(stdout);
    QTemporaryDir dir;
    AppDatabase database(dir.filePath(QStringLiteral("kelvarion.sqlite")));
    database.open();
    std::unique_ptr<AppState> state(AppState::createDefault(database));
    while (!state->isLoaded())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    state->createProject(QStringLiteral("bench"), {});
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    QList<QUuid> ids;
    for (int i = 0; i < count; ++i) {
        VideoItem video;
        video.id = QUuid::createUuid();
        video.title = QStringLiteral("video %1").arg(i);
        video.duration = 60 + i;
        video.createdAt = video.updatedAt = QDateTime::currentDateTime();
        state->addVideoToCurrentProject(video);
        ids.append(video.id);
    }
    ImportFlow flow(*state, ImportFlow::libraryNaming());

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Kelvarion\nWindow { width: 320; height: 900; visible: true\n"
                      "property alias list: list\n"
                      "VideoListView { id: list; anchors.fill: parent; appState: _state; importFlow: _flow } }",
                      QUrl());
    QQmlContext *context = engine.rootContext();
    context->setContextProperty(QStringLiteral("_state"), state.get());
    context->setContextProperty(QStringLiteral("_flow"), &flow);
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        out << component.errorString() << "\n";
        return 1;
    }
    window->grabWindow();

    QAbstractItemModel *model = state->property("currentProjectVideos").value<QAbstractItemModel *>();
    int resets = 0, moves = 0;
    QObject::connect(model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&moves] { ++moves; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&moves] { ++moves; });

    // The yardstick: a bare ListView of as many two-line rows, its pick a current index.
    QQmlComponent bareComponent(&engine);
    bareComponent.setData(
        "import QtQuick\nWindow { width: 320; height: 900; visible: true\n"
        "property alias list: list\n"
        "ListView { id: list; anchors.fill: parent; model: "
            + QByteArray::number(count)
            + "\n"
              "delegate: Rectangle { required property int index; width: ListView.view.width; height: 56\n"
              "color: ListView.isCurrentItem ? \"#DBEAFE\" : \"white\"\n"
              "Column { x: 12; y: 8; Text { text: \"video \" + index; font.bold: true }\n"
              "Text { text: \"00:0\" + (index % 10); color: \"gray\" } } } } }",
        QUrl());
    std::unique_ptr<QObject> bareRoot(bareComponent.create());
    auto *bareWindow = qobject_cast<QQuickWindow *>(bareRoot.get());
    if (!bareWindow) {
        out << bareComponent.errorString() << "\n";
        return 1;
    }
    bareWindow->grabWindow();
    QObject *bareList = bareRoot->property("list").value<QObject *>();

    std::vector<double> toUpdate, toFrame, bareToUpdate, bareToFrame;
    const auto pick = [](QQuickWindow *w, const std::function<void()> &select, std::vector<double> &update,
                         std::vector<double> &frame) {
        QElapsedTimer timer;
        timer.start();
        select();
        QCoreApplication::processEvents();
        update.push_back(double(timer.nsecsElapsed()) / 1e6);
        w->grabWindow();
        frame.push_back(double(timer.nsecsElapsed()) / 1e6);
    };
    const int picks = 40;
    for (int i = 0; i < picks; ++i) {
        const int row = (i * 37) % int(ids.size());
        const auto ours = [&] {
            pick(
                window, [&] { state->selectVideo(ids.at(row)); }, toUpdate, toFrame);
        };
        const auto bare = [&] {
            pick(
                bareWindow, [&] { bareList->setProperty("currentIndex", row); }, bareToUpdate, bareToFrame);
        };
        if (i % 2 == 0) {
            ours();
            bare();
        } else {
            bare();
            ours();
        }
    }
    out << "select in a list of " << count << " videos, " << picks << " picks, each in turn with the bare list\n";
    out.flush();
    kvbench::printRow(QStringLiteral("video list, to updated bindings"), kvbench::figuresOf(toUpdate), "ms", 3);
    kvbench::printRow(QStringLiteral("bare ListView, to updated bindings"), kvbench::figuresOf(bareToUpdate), "ms", 3);
    kvbench::printRow(QStringLiteral("video list, to the next frame"), kvbench::figuresOf(toFrame), "ms", 3);
    kvbench::printRow(QStringLiteral("bare ListView, to the next frame"), kvbench::figuresOf(bareToFrame), "ms", 3);
    std::printf("  (frames rendered offscreen, in software)\n");
    std::fflush(stdout);
    out << "  model resets: " << resets << ", rows inserted or removed: " << moves << "\n";
    bareRoot.reset();
    root.reset();
    return 0;
}
