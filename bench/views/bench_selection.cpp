// Picking a video in a list of 1000: the time from the click's selection to the updated
// list (bindings applied), and to the next rendered frame, with the count of model resets
// and row moves the pick caused. Prints figures; the window renders offscreen.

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
#include <vector>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

using namespace kv;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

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

    std::vector<double> toUpdate, toFrame;
    for (int i = 0; i < 40; ++i) {
        const QUuid id = ids.at((i * 37) % ids.size());
        QElapsedTimer timer;
        timer.start();
        state->selectVideo(id);
        QCoreApplication::processEvents();
        toUpdate.push_back(double(timer.nsecsElapsed()) / 1e6);
        window->grabWindow();
        toFrame.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    out << "select in a list of " << count << " videos, " << toUpdate.size() << " picks\n";
    out << "  to updated bindings: median " << median(toUpdate) << " ms, max "
        << *std::max_element(toUpdate.begin(), toUpdate.end()) << " ms\n";
    out << "  to the next frame (offscreen, software): median " << median(toFrame) << " ms\n";
    out << "  model resets: " << resets << ", rows inserted or removed: " << moves << "\n";
    root.reset();
    return 0;
}
