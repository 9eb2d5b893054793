// The study panels under load, in software rendering (run it under offscreen or Xvfb), each
// figure against a bare ListView of the same rows, the two taking turns round by round:
//  - a 10 000-segment transcript list scrolled 400 px per frame: first frame, time per frame;
//  - a transcript growing by three segments at a time while its top is shown: the time of
//    the growth and how many rows were built (each at most once, none again);
//  - the assistant panel opening with 500 messages: time to its first frame, against a bare
//    ListView of the same message rows.
// Each run is checked to have done its work (every row listed, the scroll made, the messages
// all there and the last one's bubble built); one that did not ends the benchmark without
// figures and with a non-zero exit status.
//
//   kelvarion_bench_panels [ROUNDS=5]
// Prints figures only.

#include "AssistantFixtures.h"
#include "BenchFigures.h"
#include "ProductionState.h"
#include "TestDatabase.h"
#include "app/AppState.h"
#include "assistant/AIChatService.h"
#include "assistant_vm/AIChatViewModel.h"
#include "assistant_vm/SettingsViewModel.h"
#include "database/ChatRepository.h"
#include "database/ProjectRepository.h"
#include "database/VideoRepository.h"

#include "views/panels/TranscriptSegmentModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QTest>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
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
        s.text = i % 3 == 0
            ? QStringLiteral("这是第 %1 段转录文本，内容比较长，用来看看换行之后的样子是否整齐。").arg(i)
            : QStringLiteral("Segment %1 of the transcript, a sentence of ordinary length.").arg(i);
        list.append(s);
    }
    return list;
}

struct Scrolled
{
    double firstMs = 0;
    double totalMs = 0;
    std::vector<double> frameMs;
};

// Builds the QML window around `list` (an item with objectName "list"), then scrolls.
std::optional<Scrolled> scroll(QQmlEngine &engine, const QByteArray &qml, QObject *model, int frames)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench.qml")));
    QElapsedTimer first;
    first.start();
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{QStringLiteral("rows"), QVariant::fromValue(model)}}));
    if (!root) {
        QTextStream(stderr) << component.errorString();
        return std::nullopt;
    }
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    window->show();
    window->grabWindow();
    Scrolled f;
    f.firstMs = first.nsecsElapsed() / 1e6;
    auto *list = window->findChild<QQuickItem *>(QStringLiteral("list"));
    kvbench::check(list && list->property("count").toInt() == model->property("count").toInt(),
                   QStringLiteral("the list does not hold every row"));
    const double top = list->property("contentY").toDouble();
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer t;
        t.start();
        list->setProperty("contentY", list->property("contentY").toDouble() + 400);
        window->grabWindow();
        f.frameMs.push_back(t.nsecsElapsed() / 1e6);
        f.totalMs += f.frameMs.back();
    }
    // The rows are far longer than the distance scrolled: every frame moved by 400 px.
    kvbench::check(list->property("contentY").toDouble() - top >= 400.0 * frames - 1,
                   QStringLiteral("the list did not scroll %1 px").arg(400 * frames));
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

// A list growing by three rows at a time up to 60 while its top is shown, with `delegate`
// counting its builds in the window's `built`: the time of the growth and the rows built.
const char *const growthWindow = R"(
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
        delegate: %1
    }
}
)";

const char *const panelGrowthDelegate = R"(TranscriptSegmentView {
            required property string formattedStartTime
            required property string text
            width: ListView.view.width
            timeText: formattedStartTime
            segmentText: text
            Component.onCompleted: built++
        })";

const char *const bareGrowthDelegate = R"(Row {
            required property string formattedStartTime
            required property string text
            width: ListView.view.width
            spacing: 12
            Text { width: 60; text: formattedStartTime; font.family: "monospace" }
            Text { width: parent.width - 72; wrapMode: Text.Wrap; text: parent.text }
            Component.onCompleted: built++
        })";

std::optional<double> grow(QQmlEngine &engine, const char *delegate, const QList<TranscriptSegment> &all, int *built)
{
    TranscriptSegmentModel rows;
    rows.apply(all.mid(0, 3));
    QQmlComponent component(&engine);
    component.setData(QString::fromUtf8(growthWindow).arg(QString::fromUtf8(delegate)).toUtf8(),
                      QUrl(QStringLiteral("qrc:/grow.qml")));
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{QStringLiteral("rows"), QVariant::fromValue<QObject *>(&rows)}}));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        QTextStream(stderr) << component.errorString();
        return std::nullopt;
    }
    window->show();
    window->grabWindow();
    const double ms = kvbench::timeMs([&] {
        for (int n = 6; n <= 60; n += 3) {
            rows.apply(all.mid(0, n));
            window->grabWindow();
        }
    });
    *built = root->property("built").toInt();
    return ms;
}

// A window holding `body`, which lists the 500 chat messages of `benchChat`; the list is the
// item named "messageList".
const char *const chatWindow = R"(
import QtQuick
import QtQuick.Window
import Kelvarion
Window {
    width: 340; height: 760
    %1
}
)";

// The panel over the real chat view model, which read the 500 stored messages of the
// selected video.
const char *const assistantBody = R"(
    AssistantChatView { anchors.fill: parent; chatViewModel: benchChat; settingsViewModel: benchSettings
                                 appState: benchState })";

// The same message rows in a plain list, shown from the end as the panel shows them.
const char *const bareChatBody = R"(
    ListView {
        objectName: "messageList"
        anchors.fill: parent
        spacing: 8
        model: benchChat.messages
        delegate: Rectangle {
            required property bool isUser
            required property string content
            required property string timestampText
            width: ListView.view.width; height: column.height + 16
            color: isUser ? "#DBEAFE" : "#F3F4F6"
            Column {
                id: column
                x: 8; y: 8; width: parent.width - 16
                Text { width: parent.width; wrapMode: Text.Wrap; text: content; textFormat: Text.PlainText }
                Text { text: timestampText; color: "gray" }
            }
        }
        Component.onCompleted: positionViewAtEnd()
    })";

// The delegate the list built for row `index`, if it built one.
QQuickItem *builtRow(QQuickItem *list, int index)
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
}

// Time to the first frame of a window holding `body`. The list must then hold all
// `messages` and, once settled at its end, show the last one's bubble.
std::optional<double> openChat(QQmlEngine &engine, const char *body, int messages)
{
    QQmlComponent component(&engine);
    component.setData(QString::fromUtf8(chatWindow).arg(QString::fromUtf8(body)).toUtf8(),
                      QUrl(QStringLiteral("qrc:/chat.qml")));
    QElapsedTimer t;
    t.start();
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        QTextStream(stderr) << component.errorString();
        return std::nullopt;
    }
    window->show();
    window->grabWindow();
    const double ms = t.nsecsElapsed() / 1e6;
    auto *list = window->findChild<QQuickItem *>(QStringLiteral("messageList"));
    kvbench::check(list && list->isVisible() && list->property("count").toInt() == messages,
                   QStringLiteral("the chat list does not show %1 messages").arg(messages));
    kvbench::check(QTest::qWaitFor([&] { return builtRow(list, messages - 1) != nullptr; }, 10000),
                   QStringLiteral("the chat list built no bubble for its last message"));
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QList<TranscriptSegment> all = segments(10000);
    const int frames = 300;

    const int messages = 500;
    std::optional<kvbench::QuietLog> quiet(std::in_place); // the state logs its start-up read
    TestDatabase database;
    // One project with one video holding the messages; the state selects it on its first read.
    {
        kv::Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("bench");
        project.createdAt = project.updatedAt = QDateTime::currentDateTime();
        kv::VideoItem video;
        video.id = QUuid::createUuid();
        video.title = QStringLiteral("bench");
        video.createdAt = video.updatedAt = QDateTime::currentDateTime();
        bool stored = kv::ProjectRepository(*database.db).createProject(project).ok()
            && kv::VideoRepository(*database.db).saveVideo(video, project.id).ok();
        kv::ChatRepository chats(*database.db);
        const QDateTime first = QDateTime::currentDateTime().addSecs(-messages);
        for (int i = 0; stored && i < messages; ++i) {
            const kv::ChatMessage message{QUuid::createUuid(),
                                          i % 2 == 0 ? kv::ChatRole::user : kv::ChatRole::assistant,
                                          QStringLiteral("message %1").arg(i), first.addSecs(i), std::nullopt};
            stored = chats.saveMessage(message, video.id).ok();
        }
        kvbench::check(stored, QStringLiteral("the chat could not be stored"));
    }
    const std::unique_ptr<kv::AppState> state = kvtest::productionState(*database.db);
    if (!QTest::qWaitFor([&] { return state->isLoaded(); }, 5000))
        kvbench::unfinished(QStringLiteral("the library did not load"));
    kv::test::ServiceFixture services;
    services.secrets.item = QStringLiteral("k");
    kv::SettingsViewModel settings(services.settings);
    kv::AIChatService chatService(services.summary, kv::PromptTemplateBuilder(services.lookup()));
    kv::AIChatViewModel chat(chatService, std::make_shared<kv::ChatRepository>(*database.db), database.db->dbQueue(),
                             services.lookup());
    chat.setAppState(state.get());
    if (!QTest::qWaitFor([&] { return chat.messages()->rowCount() == messages; }, 5000))
        kvbench::unfinished(QStringLiteral("the chat did not load"));
    if (!QTest::qWaitFor([&] { return settings.keyringAnswered(); }, 5000))
        kvbench::unfinished(QStringLiteral("the keyring did not answer"));
    quiet.reset();
    engine.rootContext()->setContextProperty(QStringLiteral("benchChat"), &chat);
    engine.rootContext()->setContextProperty(QStringLiteral("benchSettings"), &settings);
    engine.rootContext()->setContextProperty(QStringLiteral("benchState"), state.get());

    TranscriptSegmentModel panelRows;
    panelRows.apply(all);
    TranscriptSegmentModel bareRows;
    bareRows.apply(all);
    std::vector<double> panelFrames, bareFrames, panelTotals, bareTotals;
    const auto scrolling = [&](const QByteArray &qml, QObject *rows, std::vector<double> &frameMs,
                               std::vector<double> &totals) {
        return [&, qml, rows]() -> std::optional<double> {
            const auto scrolled = scroll(engine, qml, rows, frames);
            if (!scrolled)
                return std::nullopt;
            frameMs.insert(frameMs.end(), scrolled->frameMs.begin(), scrolled->frameMs.end());
            totals.push_back(scrolled->totalMs);
            return scrolled->firstMs;
        };
    };
    kvbench::Series panelScroll{QStringLiteral("transcript"),
                                scrolling(panelList, &panelRows, panelFrames, panelTotals)};
    kvbench::Series bareScroll{QStringLiteral("bare ListView"), scrolling(bareList, &bareRows, bareFrames, bareTotals)};
    kvbench::interleave(rounds, {&panelScroll, &bareScroll});

    int panelBuilt = 0, bareBuilt = 0;
    kvbench::Series panelGrowth{QStringLiteral("transcript"),
                                [&] { return grow(engine, panelGrowthDelegate, all, &panelBuilt); }};
    kvbench::Series bareGrowth{QStringLiteral("bare ListView"),
                               [&] { return grow(engine, bareGrowthDelegate, all, &bareBuilt); }};
    kvbench::interleave(rounds, {&panelGrowth, &bareGrowth});
    kvbench::check(panelBuilt > 0 && bareBuilt > 0, QStringLiteral("a growing list built no row"));

    kvbench::check(chat.messages()->rowCount() == messages,
                   QStringLiteral("the chat view model holds %1 messages").arg(chat.messages()->rowCount()));
    kvbench::Series assistant{QStringLiteral("assistant panel"),
                              [&] { return openChat(engine, assistantBody, messages); }};
    kvbench::Series bareChat{QStringLiteral("bare ListView of the messages"),
                             [&] { return openChat(engine, bareChatBody, messages); }};
    kvbench::interleave(rounds, {&assistant, &bareChat});

    kvbench::Report report;
    report.line(QStringLiteral("%1 rounds, ours and the bare list in turn").arg(rounds));
    report.line(QStringLiteral("10 000 segments, %1 frames of 400 px per round").arg(frames));
    report.row(QStringLiteral("transcript, first frame"), panelScroll.figures(), "ms", 1);
    report.row(QStringLiteral("bare ListView, first frame"), bareScroll.figures(), "ms", 1);
    report.row(QStringLiteral("transcript, per frame"), kvbench::figuresOf(panelFrames), "ms", 2);
    report.row(QStringLiteral("bare ListView, per frame"), kvbench::figuresOf(bareFrames), "ms", 2);
    report.row(QStringLiteral("transcript, all frames of a round"), kvbench::figuresOf(panelTotals), "ms", 0);
    report.row(QStringLiteral("bare ListView, all frames of a round"), kvbench::figuresOf(bareTotals), "ms", 0);
    report.ratioLine(QStringLiteral("transcript / bare, all frames"), kvbench::figuresOf(panelTotals),
                     kvbench::figuresOf(bareTotals));
    report.line(QStringLiteral("growth by 3 up to 60 segments, top shown (rows built: transcript %1, bare %2, which "
                               "builds each shown row once)")
                    .arg(panelBuilt)
                    .arg(bareBuilt));
    report.row(QStringLiteral("transcript"), panelGrowth.figures(), "ms", 1);
    report.row(QStringLiteral("bare ListView"), bareGrowth.figures(), "ms", 1);
    report.ratioLine(QStringLiteral("transcript / bare"), panelGrowth.figures(), bareGrowth.figures());
    report.line(QStringLiteral("%1 chat messages, to the first frame (each list checked to hold them all and to build "
                               "the last one's bubble)")
                    .arg(messages));
    report.row(assistant.name, assistant.figures(), "ms", 1);
    report.row(bareChat.name, bareChat.figures(), "ms", 1);
    report.ratioLine(QStringLiteral("panel / bare"), assistant.figures(), bareChat.figures());
    report.print();
    return 0;
}
