// Picking a video in a list of 1000 whose files exist, so each pick loads the player as in the
// application: the time from the click's selection until the pick has happened (the video is
// selected and the player holds it, bindings applied), and to the next rendered frame, with
// the count of model resets and row moves the pick caused. Each pick takes turns with the
// same pick in a bare ListView of as many rows that sets its current index and loads the
// same file into a new QMediaPlayer with an audio output, as the application's player does
// (without the application's probe of the file). A pick that does not happen ends the
// benchmark without figures and with a non-zero exit status. The windows render offscreen.
//
//   kelvarion_bench_selection [VIDEOS=1000]

#include "BenchFigures.h"
#include "MediaFixtures.h"
#include "ProductionState.h"

#include "app/AppState.h"
#include "app/ImportFlow.h"
#include "app/PlayerViewModel.h"
#include "database/AppDatabase.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

using namespace kv;

namespace {

// Runs the event loop until `done`, as long as it takes up to a bound far above any pick.
bool processUntil(const std::function<bool()> &done)
{
    QElapsedTimer bound;
    bound.start();
    QCoreApplication::processEvents();
    while (!done()) {
        if (bound.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QTemporaryDir dir;
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    // One short video; each row its own path to it, so no row shares another's file.
    const QString video = kvtest::makeVideoWithAudio(dir.path(), 2);
    if (video.isEmpty())
        kvbench::unfinished(QStringLiteral("cannot make the test video"));
    QList<QUuid> ids;
    QList<QUrl> files;
    std::unique_ptr<AppState> state;
    AppDatabase database(dir.filePath(QStringLiteral("kelvarion.sqlite")));
    {
        kvbench::QuietLog quiet;
        database.open();
        state = kvtest::productionState(database);
        while (!state->isLoaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const QFuture<std::optional<Project>> created = state->createProject(QStringLiteral("bench"), {});
        while (!created.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (created.isCanceled() || !created.result())
            kvbench::unfinished(QStringLiteral("cannot store the project"));
        for (int i = 0; i < count; ++i) {
            const QString link = dir.filePath(QStringLiteral("video-%1.mp4").arg(i));
            if (!QFile::link(video, link))
                kvbench::unfinished(QStringLiteral("cannot place ") + link);
            VideoItem item;
            item.id = QUuid::createUuid();
            item.title = QStringLiteral("video %1").arg(i);
            item.duration = 2;
            item.fileURL = QUrl::fromLocalFile(link);
            item.createdAt = item.updatedAt = QDateTime::currentDateTime();
            const QFuture<bool> stored = state->addVideoToCurrentProject(item);
            while (!stored.isFinished())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (stored.isCanceled() || !stored.result())
                kvbench::unfinished(QStringLiteral("cannot store ") + item.title);
            ids.append(item.id);
            files.append(*item.fileURL);
        }
    }
    ImportFlow flow(*state, ImportFlow::libraryNaming());
    PlayerViewModel *player = state->playerViewModel();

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
    if (!window)
        kvbench::unfinished(component.errorString());
    window->grabWindow();

    QAbstractItemModel *model = state->property("currentProjectVideos").value<QAbstractItemModel *>();
    kvbench::check(
        model && model->rowCount() == count,
        QStringLiteral("the video list holds %1 rows, not %2").arg(model ? model->rowCount() : -1).arg(count));
    int resets = 0, moves = 0;
    QObject::connect(model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&moves] { ++moves; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&moves] { ++moves; });

    // The yardstick: a bare ListView of as many two-line rows, its pick a current index and
    // the file loaded into a fresh player, as the application's player loads it.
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
    if (!bareWindow)
        kvbench::unfinished(bareComponent.errorString());
    bareWindow->grabWindow();
    QObject *bareList = bareRoot->property("list").value<QObject *>();
    std::unique_ptr<QMediaPlayer> barePlayer;

    std::vector<double> toUpdate, toFrame, bareToUpdate, bareToFrame;
    // Times one pick: `select`, then the event loop until `picked`, then a frame.
    const auto pick = [](QQuickWindow *w, const std::function<void()> &select, const std::function<bool()> &picked,
                         std::vector<double> &update, std::vector<double> &frame, const QString &what) {
        QElapsedTimer timer;
        timer.start();
        select();
        const bool done = processUntil(picked);
        update.push_back(double(timer.nsecsElapsed()) / 1e6);
        kvbench::check(done, what + QStringLiteral(" did not happen"));
        w->grabWindow();
        frame.push_back(double(timer.nsecsElapsed()) / 1e6);
    };
    const int picks = 40;
    {
        kvbench::QuietLog quiet; // the state and the player log each pick, some of it later
        for (int i = 0; i < picks; ++i) {
            const int row = (i * 37) % int(ids.size());
            const QString id = ids.at(row).toString(QUuid::WithoutBraces);
            const auto ours = [&] {
                pick(
                    window, [&] { state->selectVideo(ids.at(row)); },
                    [&] { return state->selectedVideoID() == ids.at(row) && player->currentVideoId() == id; }, toUpdate,
                    toFrame, QStringLiteral("picking row %1 of the video list").arg(row));
            };
            const auto bare = [&] {
                pick(
                    bareWindow,
                    [&] {
                        bareList->setProperty("currentIndex", row);
                        barePlayer = std::make_unique<QMediaPlayer>();
                        barePlayer->setAudioOutput(new QAudioOutput(barePlayer.get()));
                        barePlayer->setSource(files.at(row));
                        barePlayer->pause();
                    },
                    [&] {
                        return bareList->property("currentIndex").toInt() == row
                            && barePlayer->source() == files.at(row);
                    },
                    bareToUpdate, bareToFrame, QStringLiteral("picking row %1 of the bare list").arg(row));
            };
            kvbench::inTurn(i, ours, bare);
        }
    }
    kvbench::Report report;
    report.line(QStringLiteral("select in a list of %1 videos (files on disk), %2 picks, each in turn with the bare "
                               "list; each pick checked to have selected the video and loaded it into the player")
                    .arg(count)
                    .arg(picks));
    report.row(QStringLiteral("video list, until picked"), kvbench::figuresOf(toUpdate), "ms", 3);
    report.row(QStringLiteral("bare ListView + QMediaPlayer, until picked"), kvbench::figuresOf(bareToUpdate), "ms", 3);
    report.ratioLine(QStringLiteral("ours / bare"), kvbench::figuresOf(toUpdate), kvbench::figuresOf(bareToUpdate));
    report.row(QStringLiteral("video list, to the next frame"), kvbench::figuresOf(toFrame), "ms", 3);
    report.row(QStringLiteral("bare ListView + QMediaPlayer, to the next frame"), kvbench::figuresOf(bareToFrame), "ms",
               3);
    report.ratioLine(QStringLiteral("ours / bare"), kvbench::figuresOf(toFrame), kvbench::figuresOf(bareToFrame));
    report.line(QStringLiteral("  (frames rendered offscreen, in software)"));
    report.line(QStringLiteral("  model resets: %1, rows inserted or removed: %2").arg(resets).arg(moves));
    barePlayer.reset();
    bareRoot.reset();
    root.reset();
    report.print();
    return 0;
}
