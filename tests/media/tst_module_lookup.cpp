// The FFmpeg module is looked for only beside the executable ("lib/", as in the build tree) and
// in the installed library folder ("lib/kelvarion" under the prefix), and a module of another
// build is refused by its interface version. Wherever it cannot be loaded, the probe, the
// player, the import and the transcription say so, in the interface language, and none of
// them blames the file. Each case places the module probe in a folder of its own beside the
// module layout it checks, so nothing the build tree holds can stand in.
#include "MediaFixtures.h"
#include "PlacedExecutable.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

enum class Layout { beside, installed, nothing, notLoadable, otherVersion, unversioned };
Q_DECLARE_METATYPE(Layout)

namespace {

const QString kModuleName = QStringLiteral(KV_FFMPEG_MODULE_NAME);

// The module probe's lines for `file`, placed per `layout` under `folder`.
QStringList runPlaced(const QString &folder, Layout layout, const QString &language, const QString &file)
{
    const bool installed = layout == Layout::installed;
    const QString executable =
        kvtest::placeExecutable(QStringLiteral(KV_MODULE_PROBE), installed ? folder + QStringLiteral("/bin") : folder);
    if (executable.isEmpty())
        return {QStringLiteral("(the probe could not be placed)")};
    const QString libraries = folder + (installed ? QStringLiteral("/lib/kelvarion") : QStringLiteral("/lib"));
    QDir().mkpath(libraries);
    const QString module = libraries + QLatin1Char('/') + kModuleName;
    switch (layout) {
    case Layout::beside:
    case Layout::installed:
        QFile::copy(QStringLiteral(KV_FFMPEG_MODULE), module);
        break;
    case Layout::nothing:
        break;
    case Layout::notLoadable: {
        QFile garbage(module);
        if (garbage.open(QIODevice::WriteOnly))
            garbage.write("this is not a shared library\n");
        break;
    }
    case Layout::otherVersion:
        QFile::copy(QStringLiteral(KV_FAKE_MODULE_OTHER_VERSION), module);
        break;
    case Layout::unversioned:
        QFile::copy(QStringLiteral(KV_FAKE_MODULE_UNVERSIONED), module);
        break;
    }
    QProcess probe;
    probe.start(executable, {language, file});
    if (!probe.waitForFinished(120000)) {
        probe.kill();
        probe.waitForFinished();
        return {QStringLiteral("(the probe did not end)")};
    }
    QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        lines << QStringLiteral("(exit %1) ").arg(probe.exitCode()) + QString::fromUtf8(probe.readAllStandardError());
    return lines;
}

} // namespace

class TestModuleLookup : public QObject
{
    Q_OBJECT
    QTemporaryDir m_media;
    QString m_clip;

private slots:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        m_clip = kvtest::makeVideoWithAudio(m_media.path(), 2);
        QVERIFY(!m_clip.isEmpty());
    }

    void layouts_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QString>("language");
        // Empty: the module loads. Otherwise what every user of the module is told first, and the
        // loader's reason after it.
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("reason");
        const QString english = QStringLiteral("the media component could not be loaded: ");
        QTest::newRow("in lib/ beside the executable") << Layout::beside << "en" << QString() << QString();
        QTest::newRow("in the installed library folder") << Layout::installed << "en" << QString() << QString();
        QTest::newRow("nowhere beside it (a copied build)")
            << Layout::nothing << "en" << english << kModuleName + QStringLiteral(" was not found");
        QTest::newRow("nowhere, in Chinese") << Layout::nothing << "zh-Hans" << QStringLiteral("无法加载媒体组件：")
                                             << kModuleName + QStringLiteral(" was not found");
        QTest::newRow("not a library") << Layout::notLoadable << "en" << english << kModuleName;
        QTest::newRow("another interface version") << Layout::otherVersion << "en" << english
                                                   << QStringLiteral("has interface version 999, this build needs 1");
        QTest::newRow("no interface version")
            << Layout::unversioned << "en" << english << QStringLiteral("has no interface version");
    }
    void layouts()
    {
        QFETCH(Layout, layout);
        QFETCH(QString, language);
        QFETCH(QString, sentence);
        QFETCH(QString, reason);
        const auto folder = kvtest::folderBeside(QStringLiteral(KV_MODULE_PROBE));
        QVERIFY(folder->isValid());
        const QStringList lines = runPlaced(folder->path(), layout, language, m_clip);
        const QString all = lines.join(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        if (sentence.isEmpty()) {
            QCOMPARE(lines.at(0), QStringLiteral("probe: ok 2.0"));
            QCOMPARE(lines.mid(1),
                     (QStringList{QStringLiteral("player: ok"), QStringLiteral("import: ok"),
                                  QStringLiteral("transcription: ok")}));
            return;
        }
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("probe: unread ")) && lines.at(0).contains(reason),
                 qPrintable(all));
        // The player and the import say the sentence alone; the transcription inside its own
        // "extraction failed" line.
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("player: ") + sentence), qPrintable(all));
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("import: ") + sentence), qPrintable(all));
        QVERIFY2(lines.at(3).startsWith(QStringLiteral("transcription: ")) && lines.at(3).contains(sentence),
                 qPrintable(all));
        for (const QString &line : lines.mid(1))
            QVERIFY2(line.contains(reason), qPrintable(all));
        // Nothing blames the file.
        for (const QString &blame : {QStringLiteral("无效的视频文件路径"), QStringLiteral("视频格式无效或已损坏"),
                                     QStringLiteral("damaged"), QStringLiteral("已损坏")})
            QVERIFY2(!all.contains(blame), qPrintable(all));
    }
};

QTEST_GUILESS_MAIN(TestModuleLookup)
#include "tst_module_lookup.moc"
