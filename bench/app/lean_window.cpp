// The yardstick of the start-up benchmark's empty first frame: a lean Qt Quick window of the
// application's look and nothing else. A toolbar with its four icons and title, four columns
// (the project list and the video list with their search field, lists and empty texts, the
// player's stage above the study tabs' row, the assistant's header), the CJK font and Fusion,
// opened at the size the application opens at. It reads no library, builds no service and
// opens no file but its own icons.
//
//   kelvarion_bench_lean_window
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    // The application's face, chosen as it chooses it.
    const QString family = QStringLiteral("Noto Sans CJK SC");
    if (QFontDatabase::hasFamily(family)) {
        QFont font(family);
        font.setStyleHint(QFont::SansSerif);
        font.setPointSizeF(app.font().pointSizeF() > 0 ? app.font().pointSizeF() : 10);
        app.setFont(font);
    }
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
ApplicationWindow {
    // The application's opening size: 90 % of the screen's free area, within 1200 x 700 and 1600 x 900.
    width: Math.max(1200, Math.min(1600, Math.floor(Screen.desktopAvailableWidth * 9 / 10)))
    height: Math.max(700, Math.min(900, Math.floor(Screen.desktopAvailableHeight * 9 / 10)))
    visible: true
    title: "Kelvarion"
    header: ToolBar {
        implicitHeight: 48
        background: Rectangle { color: "#FBFBFC" }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
            ToolButton { icon.source: "qrc:/icons/sidebar-left.svg"; icon.color: "#1F2937"; display: AbstractButton.IconOnly }
            ToolButton { icon.source: "qrc:/icons/sidebar-right.svg"; icon.color: "#1F2937"; display: AbstractButton.IconOnly }
            Label { text: "Kelvarion"; font.pixelSize: 15; font.weight: Font.DemiBold; color: "#1F2937" }
            Item { Layout.fillWidth: true }
            ToolButton { icon.source: "qrc:/icons/plus.svg"; icon.color: "#1F2937"; text: "导入视频"; display: AbstractButton.TextBesideIcon }
            ToolButton { icon.source: "qrc:/icons/gear.svg"; icon.color: "#1F2937"; display: AbstractButton.IconOnly }
        }
    }
    SplitView {
        anchors.fill: parent
        Rectangle {
            SplitView.preferredWidth: 240
            color: "#FFFFFF"
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                Label { text: "项目"; font.pixelSize: 15; font.weight: Font.DemiBold; color: "#1F2937" }
                TextField { Layout.fillWidth: true; placeholderText: "搜索项目..." }
                ListView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    model: []
                    delegate: Label { required property string modelData; text: modelData }
                    Label { anchors.centerIn: parent; visible: parent.count === 0; text: "暂无项目"; color: "#6B7280" }
                }
            }
        }
        Rectangle {
            SplitView.preferredWidth: 280
            color: "#F7F9FC"
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                Label { text: "视频"; font.pixelSize: 15; font.weight: Font.DemiBold; color: "#1F2937" }
                ListView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    model: []
                    delegate: Label { required property string modelData; text: modelData }
                    Label { anchors.centerIn: parent; visible: parent.count === 0; text: "请选择一个项目"; color: "#6B7280" }
                }
            }
        }
        SplitView {
            orientation: Qt.Vertical
            SplitView.fillWidth: true
            Rectangle { SplitView.fillHeight: true; color: "#000000" }
            Rectangle {
                SplitView.preferredHeight: 360
                color: "#FFFFFF"
                RowLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 16
                    y: 12
                    TabButton { text: "转录"; icon.source: "qrc:/icons/emoji-scroll.svg"; icon.color: "transparent" }
                    TabButton { text: "摘要"; icon.source: "qrc:/icons/emoji-sparkles.svg"; icon.color: "transparent" }
                    Item { Layout.fillWidth: true }
                    Label { text: ""; font.pixelSize: 12; color: "#9CA3AF" }
                }
            }
        }
        Rectangle {
            SplitView.preferredWidth: 320
            color: "#FFFFFF"
            Label { x: 16; y: 16; text: "AI 学习助手"; font.pixelSize: 15; font.weight: Font.DemiBold; color: "#8B5CF6" }
        }
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
