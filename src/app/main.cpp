#include <QApplication>
#include <QDirIterator>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QTranslator>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kelvarion"));
    QCoreApplication::setApplicationName(QStringLiteral("kelvarion"));

    const QString lang = QLocale::system().language() == QLocale::Chinese ? QStringLiteral("zh_CN")
                                                                          : QStringLiteral("en");
    QDirIterator qm(QStringLiteral(":/i18n"), {QStringLiteral("*_%1.qm").arg(lang)}, QDir::Files);
    while (qm.hasNext()) {
        auto *translator = new QTranslator(&app);
        if (translator->load(qm.next()))
            QCoreApplication::installTranslator(translator);
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Kelvarion/main/Main.qml")));
    return app.exec();
}
