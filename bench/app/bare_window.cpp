// The yardstick of the start-up benchmark: a bare ApplicationWindow holding a SplitView,
// started like the application (same style, same kind of engine). Prints "first frame" at
// its first frame; given a library file, it then reads the videos' titles from it with one
// plain query, lists them in a ListView, and prints "library on screen" at the next frame.
//
//   kelvarion_bench_bare_window [library.sqlite]
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

QStringList titles(const QString &library)
{
    QStringList list;
    SQLite::Database db(library.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT title FROM videos ORDER BY created_at");
    while (query.executeStep())
        list.append(QString::fromStdString(query.getColumn(0).getString()));
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString library = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    property var titles: []
    property bool loaded: false
    width: 1600; height: 900; visible: true
    SplitView {
        anchors.fill: parent
        Rectangle { SplitView.preferredWidth: 240; color: "#F3F4F6" }
        ListView {
            SplitView.preferredWidth: 280
            model: titles
            header: Text { text: loaded ? titles.length + " videos" : "loading" }
            delegate: Text { required property string modelData; width: ListView.view.width; height: 48; text: modelData }
        }
        Rectangle { SplitView.fillWidth: true; color: "#111827" }
        Rectangle { SplitView.preferredWidth: 320; color: "#FFFFFF" }
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, library] {
            say("first frame");
            if (library.isEmpty())
                return;
            // After the first frame, as the application reads its library.
            QTimer::singleShot(0, window, [window, library] {
                QObject::connect(
                    window, &QQuickWindow::frameSwapped, window, [] { say("library on screen"); },
                    Qt::SingleShotConnection);
                window->setProperty("titles", titles(library));
                window->setProperty("loaded", true);
            });
        },
        Qt::SingleShotConnection);
    return app.exec();
}
