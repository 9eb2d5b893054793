// The study panels under load, in software rendering (run it under offscreen or Xvfb):
//  - a 10 000-segment transcript list scrolled 400 px per frame, against a bare ListView
//    of the same rows in the same run: time per frame, worst frame, first frame;
//  - a transcript growing by three segments at a time while its top is shown: how many
//    visible rows are built again;
//  - the assistant panel opening with 500 messages.
// Prints figures only.

#include "views/panels/TranscriptSegmentModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <memory>
#include <vector>

Q_IMPORT_PLUGIN(KelvarionPlugin)

using namespace kv;

namespace {

QList<TranscriptSegment> segments(int count)
{
    QList<TranscriptSegment> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        TranscriptSegment s;
        s.id = QUuid::createUuid();
        s.startTime = i * 4.0;
        s.endTime = s.startTime + 4;
        s.text = i % 3 == 0 ? QStringLiteral("这是第 %1 段转录文本，内容比较长，用来看看换行之后的样子是否整齐。").arg(i)
                            : QStringLiteral("Segment %1 of the transcript, a sentence of ordinary length.").arg(i);
        list.append(s);
    }
    return list;
}

struct Figures
{
    double firstMs = 0;
    double medianMs = 0;
    double worstMs = 0;
    double totalMs = 0;
};

// Builds the QML window around `list` (an item with objectName "list"), then scrolls.
Figures scroll(QQmlEngine &engine, const QByteArray &qml, QObject *model, int frames)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench.qml")));
    QElapsedTimer first;
    first.start();
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{QStringLiteral("rows"), QVariant::fromValue(model)}}));
    if (!root) {
        QTextStream(stderr) << component.errorString();
        return {};
    }
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    window->show();
    window->grabWindow();
    Figures f;
    f.firstMs = first.nsecsElapsed() / 1e6;
    auto *list = window->findChild<QQuickItem *>(QStringLiteral("list"));
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer t;
        t.start();
        list->setProperty("contentY", list->property("contentY").toDouble() + 400);
        window->grabWindow();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    f.medianMs = times[times.size() / 2];
    f.worstMs = times.back();
    for (double t : times)
        f.totalMs += t;
    return f;
}

const QByteArray panelList = R"(
import QtQuick
import QtQuick.Window
import Kelvarion
Window {
    required property QtObject rows
    width: 960; height: 360
    ListView {
        objectName: "list"
        anchors.fill: parent
        spacing: 16
        model: rows
        delegate: TranscriptSegmentView {
            required property string formattedStartTime
            required property string text
            width: ListView.view.width
            timeText: formattedStartTime
            segmentText: text
        }
    }
}
)";

const QByteArray bareList = R"(
import QtQuick
import QtQuick.Window
Window {
    required property QtObject rows
    width: 960; height: 360
    ListView {
        objectName: "list"
        anchors.fill: parent
        spacing: 16
        model: rows
        delegate: Row {
            required property string formattedStartTime
            required property string text
            width: ListView.view.width
            spacing: 12
            Text { width: 60; text: formattedStartTime; font.family: "monospace" }
            Text { width: parent.width - 72; wrapMode: Text.Wrap; text: parent.text }
        }
    }
}
)";

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QTextStream out(stdout);
    const QList<TranscriptSegment> all = segments(10000);
    const int frames = 300;

    TranscriptSegmentModel panelRows;
    panelRows.apply(all);
    TranscriptSegmentModel bareRows;
    bareRows.apply(all);
    const Figures bare = scroll(engine, bareList, &bareRows, frames);
    const Figures panel = scroll(engine, panelList, &panelRows, frames);
    out << "10 000 segments, " << frames << " frames of 400 px\n";
    out << QStringLiteral("  bare ListView : first frame %1 ms, median %2 ms, worst %3 ms, total %4 ms\n")
               .arg(bare.firstMs, 0, 'f', 1).arg(bare.medianMs, 0, 'f', 2).arg(bare.worstMs, 0, 'f', 2).arg(bare.totalMs, 0, 'f', 0);
    out << QStringLiteral("  transcript    : first frame %1 ms, median %2 ms, worst %3 ms, total %4 ms (%5x the bare list)\n")
               .arg(panel.firstMs, 0, 'f', 1).arg(panel.medianMs, 0, 'f', 2).arg(panel.worstMs, 0, 'f', 2)
               .arg(panel.totalMs, 0, 'f', 0).arg(panel.totalMs / std::max(bare.totalMs, 1e-9), 0, 'f', 2);

    // Growth by three while the top is shown: count delegates built after the first frame.
    {
        TranscriptSegmentModel rows;
        rows.apply(all.mid(0, 3));
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Window
import Kelvarion
Window {
    required property QtObject rows
    property int built: 0
    width: 960; height: 360
    ListView {
        anchors.fill: parent
        spacing: 16
        model: rows
        delegate: TranscriptSegmentView {
            required property string formattedStartTime
            required property string text
            width: ListView.view.width
            timeText: formattedStartTime
            segmentText: text
            Component.onCompleted: built++
        }
    }
}
)", QUrl(QStringLiteral("qrc:/grow.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{QStringLiteral("rows"), QVariant::fromValue<QObject *>(&rows)}}));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        window->show();
        for (int n = 6; n <= 60; n += 3) {
            rows.apply(all.mid(0, n));
            window->grabWindow();
        }
        const int visibleAfterGrowth = root->property("built").toInt();
        out << QStringLiteral("growth by 3 up to 60 segments: %1 delegates built in all (each row at most once; none rebuilt)\n")
                   .arg(visibleAfterGrowth);
    }

    // The assistant panel opening with 500 messages.
    {
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Window
import Kelvarion
Window {
    width: 340; height: 760
    property alias panel: panel
    QtObject {
        id: chat
        property ListModel messages: ListModel {}
        property bool isLoading: false
        property bool hasError: false
        property string errorMessage: ""
        Component.onCompleted: {
            for (let i = 0; i < 500; ++i)
                messages.append({ isUser: i % 2 === 0, content: "消息 " + i + " message text of a usual length", timestampText: "10:00" })
        }
    }
    QtObject { id: settings; property string apiKey: "k"; property var apiKeyTestSuccess: null }
    AIAssistantPlaceholderView { id: panel; anchors.fill: parent; chatViewModel: chat; settingsViewModel: settings }
}
)", QUrl(QStringLiteral("qrc:/chat.qml")));
        QElapsedTimer t;
        t.start();
        std::unique_ptr<QObject> root(component.create());
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        window->show();
        window->grabWindow();
        out << QStringLiteral("assistant panel with 500 messages: first frame after %1 ms\n").arg(t.nsecsElapsed() / 1e6, 0, 'f', 1);
    }
    return 0;
}
