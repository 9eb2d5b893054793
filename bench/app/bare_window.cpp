// The yardstick of the start-up benchmark: a bare ApplicationWindow holding a SplitView,
// started like the application (same style, same kind of engine). Prints one line at its
// first frame.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 1600; height: 900; visible: true
    SplitView {
        anchors.fill: parent
        Rectangle { SplitView.preferredWidth: 240; color: "#F3F4F6" }
        Rectangle { SplitView.preferredWidth: 280; color: "#FFFFFF" }
        Rectangle { SplitView.fillWidth: true; color: "#111827" }
        Rectangle { SplitView.preferredWidth: 320; color: "#FFFFFF" }
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        std::printf("first frame\n");
        std::fflush(stdout);
    }, Qt::SingleShotConnection);
    return app.exec();
}
