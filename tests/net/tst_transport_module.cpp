// The network module is looked for only beside the executable ("lib/", as in the build tree) and
// in the installed library folder. Where it is missing or damaged, every request says so, in the
// interface language and again in another one after a switch, the application keeps running,
// and the next request says the same; a damaged file is found so before it is mapped.
#include "PlacedExecutable.h"

#include <QFile>
#include <QProcess>
#include <QTest>

enum class Layout { beside, installed, nothing, truncated, notALibrary };
Q_DECLARE_METATYPE(Layout)

namespace {

const QString kModuleName = QStringLiteral(KV_NET_MODULE_NAME);

// The probe's lines, placed per `layout` under `folder`.
QStringList runPlaced(const QString &folder, Layout layout, const QString &language)
{
    const bool installed = layout == Layout::installed;
    const QString executable = kvtest::placeExecutable(QStringLiteral(KV_TRANSPORT_PROBE),
                                                       installed ? folder + QStringLiteral("/bin") : folder);
    if (executable.isEmpty())
        return {QStringLiteral("(the probe could not be placed)")};
    const QString libraries = folder + (installed ? QStringLiteral("/lib/kelvarion") : QStringLiteral("/lib"));
    QDir().mkpath(libraries);
    const QString module = libraries + u'/' + kModuleName;
    switch (layout) {
    case Layout::beside:
    case Layout::installed:
        QFile::copy(QStringLiteral(KV_NET_MODULE), module);
        break;
    case Layout::nothing:
        break;
    case Layout::truncated: { // an interrupted copy or upgrade
        QFile source(QStringLiteral(KV_NET_MODULE));
        QFile target(module);
        if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly))
            target.write(source.read(3000));
        break;
    }
    case Layout::notALibrary: {
        QFile garbage(module);
        if (garbage.open(QIODevice::WriteOnly))
            garbage.write("this is not a shared library\n");
        break;
    }
    }
    return kvtest::linesOfRun(executable, {language});
}

} // namespace

class TestTransportModule : public QObject
{
    Q_OBJECT
private slots:
    void layouts_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("first"); // %M: the module's file name
        QTest::addColumn<QString>("switched");
        const QString missingZh =
            QStringLiteral("network.component_missing | 无法加载网络组件：找不到 %M，请重新安装 Kelvarion");
        const QString missingEn = QStringLiteral(
            "network.component_missing | The network component could not be loaded: %M was not found; reinstall Kelvarion");
        QTest::newRow("beside the executable")
            << Layout::beside << QStringLiteral("en") << QStringLiteral("ok") << QString();
        QTest::newRow("installed") << Layout::installed << QStringLiteral("zh-Hans") << QStringLiteral("ok")
                                   << QString();
        QTest::newRow("missing, English")
            << Layout::nothing << QStringLiteral("en") << missingEn << missingZh.section(QStringLiteral(" | "), 1);
        QTest::newRow("missing, Chinese")
            << Layout::nothing << QStringLiteral("zh-Hans") << missingZh << missingEn.section(QStringLiteral(" | "), 1);
        QTest::newRow("cut short") << Layout::truncated << QStringLiteral("en")
                                   << QStringLiteral("network.component_damaged | The network component is damaged: "
                                                     "%F; reinstall Kelvarion")
                                   << QStringLiteral("网络组件已损坏：%F，请重新安装 Kelvarion");
        QTest::newRow("not a library") << Layout::notALibrary << QStringLiteral("zh-Hans")
                                       << QStringLiteral(
                                              "network.component_damaged | 网络组件已损坏：%F，请重新安装 Kelvarion")
                                       << QStringLiteral("The network component is damaged: %F; reinstall Kelvarion");
    }
    void layouts()
    {
        QFETCH(Layout, layout);
        QFETCH(QString, language);
        QFETCH(QString, first);
        QFETCH(QString, switched);
        const auto folder = kvtest::folderBeside(QStringLiteral(KV_TRANSPORT_PROBE));
        const QString file = folder->path() + QStringLiteral("/lib/") + kModuleName;
        for (QString *text : {&first, &switched})
            text->replace(QStringLiteral("%M"), kModuleName).replace(QStringLiteral("%F"), file);
        const QStringList lines = runPlaced(folder->path(), layout, language);
        const QString said = lines.join(u'\n');
        QVERIFY2(lines.size() >= 2, qPrintable(said));
        QCOMPARE(lines.first(), QStringLiteral("first: ") + first);
        if (switched.isEmpty()) {
            QCOMPARE(lines.value(1), QStringLiteral("second: ok"));
        } else {
            QCOMPARE(lines.value(1), QStringLiteral("switched: ") + switched);
            // Still running, and the next request says the same (in the language now chosen).
            QCOMPARE(lines.value(2).section(QStringLiteral(" | "), 0, 0),
                     QStringLiteral("second: ") + first.section(QStringLiteral(" | "), 0, 0));
            QCOMPARE(lines.value(2).section(QStringLiteral(" | "), 1), switched);
        }
    }
};

QTEST_GUILESS_MAIN(TestTransportModule)
#include "tst_transport_module.moc"
