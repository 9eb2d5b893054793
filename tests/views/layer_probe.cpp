// A Qt Quick process with the application's views linked, as the application runs: switches
// accessibility on as a screen reader's bridge does, shows a disabled button and prints
// "disabled reported: yes" when its accessible says it is disabled (only the application's
// accessibility layer does; Qt Quick 6.4 alone does not), else "disabled reported: no". Its log
// lines go to standard output, as the application's.
#include "model/Log.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

int main(int argc, char **argv)
{
    kv::installLogHandler(&kv::writeToStandardOutput);
    QGuiApplication app(argc, argv);
    QPlatformAccessibility *bridge = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (!bridge)
        return 2;
    bridge->setActive(true);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\n"
                      "Window { visible: true; Button { objectName: \"button\"; text: \"x\"; enabled: false } }",
                      QUrl());
    std::unique_ptr<QObject> window(component.create());
    auto *button = window ? window->findChild<QQuickItem *>(QStringLiteral("button")) : nullptr;
    QAccessibleInterface *accessible = button ? QAccessible::queryAccessibleInterface(button) : nullptr;
    if (!accessible)
        return 3;
    std::printf("disabled reported: %s\n", accessible->state().disabled ? "yes" : "no");
    return 0;
}
