// The yardstick of the start-up benchmark: a bare ApplicationWindow holding a SplitView,
// started like the application (same style, same kind of engine). Given a library file, it
// reads it as the application's start-up does, on another thread while the window loads:
// every live project, every video with its transcript and segments, summaries, bookmarks and
// chat messages, every column of each row once, with one plain query per table. Back on the
// GUI thread it lists the video titles in a ListView and prints "library applied"; the
// benchmark takes the next frame the render loop reports as the library on screen.
//
//   kelvarion_bench_bare_window [library.sqlite]
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringList>
#include <QThreadPool>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <cstring>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The titles of the videos, after every row the application reads has been read.
QStringList readLibrary(const QString &library)
{
    static const char *const scans[] = {
        "SELECT * FROM projects WHERE deleted_at IS NULL",
        "SELECT * FROM videos ORDER BY created_at",
        "SELECT * FROM transcripts",
        "SELECT * FROM transcript_segments",
        "SELECT * FROM summaries",
        "SELECT * FROM video_timestamps",
        "SELECT * FROM chat_messages",
    };
    QStringList titles;
    qint64 touched = 0;
    SQLite::Database db(library.toStdString(), SQLite::OPEN_READONLY);
    for (const char *sql : scans) {
        SQLite::Statement query(db, sql);
        const int columns = query.getColumnCount();
        const bool videos = std::strstr(sql, "FROM videos") != nullptr;
        while (query.executeStep()) {
            for (int i = 0; i < columns; ++i) {
                const SQLite::Column value = query.getColumn(i);
                touched += value.isText() ? value.getBytes() + value.getText()[0] : value.getInt64();
            }
            if (videos)
                titles.append(QString::fromStdString(query.getColumn("title").getString()));
        }
    }
    if (touched == 42) // keeps the reads from being optimised away
        say("");
    return titles;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString library = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQmlApplicationEngine engine;
    // The read starts before the window, as the application's does.
    QObject applied;
    if (!library.isEmpty()) {
        QThreadPool::globalInstance()->start([library, &engine, &applied] {
            const QStringList titles = readLibrary(library);
            QMetaObject::invokeMethod(&applied, [titles, &engine] {
                QObject *window = engine.rootObjects().value(0);
                if (!window)
                    return;
                window->setProperty("titles", titles);
                window->setProperty("loaded", true);
                say("library applied");
            });
        });
    }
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
    return app.exec();
}
