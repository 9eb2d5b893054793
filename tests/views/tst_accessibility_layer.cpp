// The accessibility layer builds on Qt Quick's private classes of one Qt version: it is on over
// the Qt Quick library it was built for, and stays off, saying so in the log, over another.
#include "views/main/ControlAccessibility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuick/qtquickversion.h>

using namespace kv;

// Checks the version gate at two levels: the comparison of file names directly, and the layer's
// start in a separate probe process, judged by its exit code and printed lines. A child process is
// needed because the loader chooses the Qt Quick library when a process starts, so another one can
// only be slipped in through a new process's environment. Both tests that start the probe take the
// library loaded in the test process itself as their reference.
class TestAccessibilityLayer : public QObject
{
    Q_OBJECT

    struct Run
    {
        QStringList lines;
        // Stays -1 when there was no normal exit, so a comparison with 0 fails for a timeout or a
        // crash too.
        int exitCode = -1;
    };

    static Run runProbe(const QProcessEnvironment &environment)
    {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(KV_LAYER_PROBE), {});
        // False after two minutes and also when the probe could not start; the empty Run then has
        // no lines and -1.
        if (!probe.waitForFinished(120000))
            return {};
        return {QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1};
    }

    static QStringList warningsIn(const QStringList &lines)
    {
        // Must match the logged wording. If that changes, nothing is found here: the test with the
        // layer on still passes, and only the count of one in the other test fails.
        return lines.filter(QStringLiteral("辅助功能补充层未启用"));
    }

private slots:
    void libraryFileNamesTellTheVersion_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fits");
        const QString lib = QStringLiteral("/usr/lib/x86_64-linux-gnu/");
        QTest::newRow("the same version") << lib + "libQt6Quick.so.6.4.2" << true;
        QTest::newRow("the next patch release") << lib + "libQt6Quick.so.6.4.3" << false;
        QTest::newRow("an earlier patch release") << lib + "libQt6Quick.so.6.4.1" << false;
        QTest::newRow("another minor version") << lib + "libQt6Quick.so.6.5.2" << false;
        // 6.4.21 begins with 6.4.2, so a mere prefix or substring match would wrongly accept it.
        QTest::newRow("a longer number that starts alike") << lib + "libQt6Quick.so.6.4.21" << false;
        QTest::newRow("the soname, no full version") << lib + "libQt6Quick.so.6" << false;
        QTest::newRow("no version at all") << lib + "libQt6Quick.so" << false;
        QTest::newRow("another Qt library") << lib + "libQt6QuickControls2.so.6.4.2" << false;
        QTest::newRow("unknown") << QString() << false;
    }

    void libraryFileNamesTellTheVersion()
    {
        QFETCH(QString, file);
        QFETCH(bool, fits);
        // The version is fixed, so the table holds whichever Qt the build uses.
        QCOMPARE(ControlAccessibility::isQuickLibraryOf(file, QStringLiteral("6.4.2")), fits);
    }

    // This test runs with the Qt Quick the build found: the layer is on, silently.
    void theLayerIsOnOverItsOwnQtQuick()
    {
        QVERIFY2(ControlAccessibility::isQuickLibraryOf(ControlAccessibility::loadedQuickLibrary(),
                                                        QStringLiteral(QTQUICK_VERSION_STR)),
                 qPrintable(ControlAccessibility::loadedQuickLibrary()));
        const Run run = runProbe(QProcessEnvironment::systemEnvironment());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.lines.contains(QStringLiteral("disabled reported: yes")), qPrintable(run.lines.join(u'\n')));
        QCOMPARE(warningsIn(run.lines), QStringList());
    }

    // The same library file under another version's name, found first by the loader: to the
    // layer, another Qt Quick. It stays off and says so; Qt's own accessibles serve alone.
    void anotherQtQuickKeepsTheLayerOff()
    {
        const QString real = ControlAccessibility::loadedQuickLibrary();
        QVERIFY(!real.isEmpty());
        const QStringList parts = QStringLiteral(QTQUICK_VERSION_STR).split(QLatin1Char('.'));
        // Only the patch number is raised, the smallest difference that must count: 6.4.2 gives
        // 6.4.3.
        const QString other =
            QStringLiteral("%1.%2.%3").arg(parts.value(0), parts.value(1)).arg(parts.value(2).toInt() + 1);
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("libQt6Quick.so.") + other);
        QVERIFY(QFile::copy(real, copy));
        // The loader looks for this short name; the link leads it to the copy, whose full name
        // carries the false version.
        QVERIFY(QFile::link(copy, dir.filePath(QStringLiteral("libQt6Quick.so.6"))));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString searched = environment.value(QStringLiteral("LD_LIBRARY_PATH"));
        // The folder comes first so that its library wins, and the former entries stay for the
        // other libraries. With none, no colon is added, since an empty entry would mean the
        // current directory.
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                           searched.isEmpty() ? dir.path() : dir.path() + QLatin1Char(':') + searched);

        const Run run = runProbe(environment);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.lines.contains(QStringLiteral("disabled reported: no")), qPrintable(run.lines.join(u'\n')));
        const QStringList said = warningsIn(run.lines);
        QCOMPARE(said.size(), 1);
        // The warning has to name both sides of the mismatch: the file found and the version built
        // for.
        QVERIFY2(said.first().contains(copy) && said.first().contains(QStringLiteral(QTQUICK_VERSION_STR)),
                 qPrintable(said.first()));
    }
};

QTEST_GUILESS_MAIN(TestAccessibilityLayer)
#include "tst_accessibility_layer.moc"
