#include "TestSupport.h"
#include "app/LocalizationService.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QTcpServer>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

// What the panel tests need beyond the panels: the language service with the real
// tables, a loopback server that counts every connection (markup must never fetch),
// and, when KV_PANEL_SHOTS names a folder, pictures of the panels for a look by eye.
class PanelFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(kv::LocalizationService *localizationService READ localizationService CONSTANT)
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(int connections READ connections)

public:
    PanelFixture()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->close();
                socket->deleteLater();
            }
        });
    }

    kv::LocalizationService *localizationService() { return &m_localization; }
    int port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

    Q_INVOKABLE void setLanguage(const QString &raw) { m_localization.setCurrentLanguageRaw(raw); }

    Q_INVOKABLE bool shotsWanted() const { return !qEnvironmentVariableIsEmpty("KV_PANEL_SHOTS"); }
    // Saves a picture of `item` as <KV_PANEL_SHOTS>/<name>.png.
    Q_INVOKABLE void shoot(QQuickItem *item, const QString &name)
    {
        const QString folder = qEnvironmentVariable("KV_PANEL_SHOTS");
        if (folder.isEmpty() || !item)
            return;
        QDir().mkpath(folder);
        const QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
        if (!grab)
            return;
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        connect(grab.data(), &QQuickItemGrabResult::ready, this, [grab, path] { grab->saveToFile(path); });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 5000);
    }

    void attach(QQmlEngine *engine) { m_localization.setEngine(engine); }

private:
    kv::LocalizationService m_localization;
    QTcpServer m_server;
    int m_connections = 0;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("kelvarion"));
        QCoreApplication::setApplicationName(QStringLiteral("kelvarion"));
        m_fixture = std::make_unique<PanelFixture>();
        qmlRegisterSingletonInstance("KelvarionPanelsTest", 1, 0, "PanelFixture", m_fixture.get());
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        m_fixture->attach(engine);
    }
    // Its translators go while the application still exists.
    void cleanupTestCase() { m_fixture.reset(); }

private:
    std::unique_ptr<PanelFixture> m_fixture;
};

int main(int argc, char **argv)
{
    kv::test::isolateUserFolders();
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "panels", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_panels.moc"
