// The FFmpeg module is looked for only beside the executable ("lib/", as in the build tree) and
// in the installed library folder ("lib/kelvarion" under the prefix), and a module of another
// build is refused by its interface version. Wherever it cannot be loaded, the probe, the
// player, the import and the transcription say so, in the interface language, and none of
// them blames the file. Each case places the module probe in a folder of its own beside the
// module layout it checks, so nothing the build tree holds can stand in.
#include "MediaFixtures.h"
#include "PlacedExecutable.h"

#include "media/FFmpegModule.h"
#include "model/ModuleFile.h"
#include "model/TextTable.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

enum class Layout { beside, installed, nothing, notLoadable, truncated, otherVersion, unversioned };
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(kv::ComponentFailure::Kind)

namespace {

const QString kModuleName = QStringLiteral(KV_FFMPEG_MODULE_NAME);

// The first `bytes` bytes of `from`, as `to`.
bool cutCopy(const QString &from, const QString &to, qint64 bytes)
{
    QFile source(from);
    QFile target(to);
    return source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && target.write(source.read(bytes)) == std::min(bytes, source.size());
}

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
    case Layout::truncated: // an interrupted copy or upgrade
        cutCopy(QStringLiteral(KV_FFMPEG_MODULE), module, 3000);
        break;
    case Layout::otherVersion:
        QFile::copy(QStringLiteral(KV_FAKE_MODULE_OTHER_VERSION), module);
        break;
    case Layout::unversioned:
        QFile::copy(QStringLiteral(KV_FAKE_MODULE_UNVERSIONED), module);
        break;
    }
    // The player's own module is there in every layout: the FFmpeg module is what is looked at.
    QFile::copy(QStringLiteral(KV_PLAYBACK_MODULE),
                libraries + QLatin1Char('/') + QFileInfo(QStringLiteral(KV_PLAYBACK_MODULE)).fileName());
    return kvtest::linesOfRun(executable, {language, file});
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
        // loader's reason after it, in English and in Chinese.
        QTest::addColumn<QStringList>("sentence");
        QTest::addColumn<QStringList>("reason");
        const QStringList unloadable{QStringLiteral("the media component could not be loaded: "),
                                     QStringLiteral("无法加载媒体组件：")};
        const QStringList damaged{QStringLiteral("the media component is damaged: "),
                                  QStringLiteral("媒体组件已损坏：")};
        const auto both = [](const QString &english, const QString &chinese) { return QStringList{english, chinese}; };
        QTest::newRow("in lib/ beside the executable") << Layout::beside << "en" << QStringList() << QStringList();
        QTest::newRow("in the installed library folder") << Layout::installed << "en" << QStringList() << QStringList();
        QTest::newRow("nowhere beside it (a copied build)")
            << Layout::nothing << "en" << unloadable
            << both(kModuleName + QStringLiteral(" was not found"), QStringLiteral("找不到 ") + kModuleName);
        QTest::newRow("nowhere, in Chinese")
            << Layout::nothing << "zh-Hans" << unloadable
            << both(kModuleName + QStringLiteral(" was not found"), QStringLiteral("找不到 ") + kModuleName);
        QTest::newRow("not a library") << Layout::notLoadable << "en" << damaged
                                       << both(kModuleName + QStringLiteral(" is not a library; reinstall Kelvarion"),
                                               kModuleName + QStringLiteral(" 不是库文件，请重新安装 Kelvarion"));
        // Mapped, it would end the process with SIGBUS once the loader touched a page past its end.
        QTest::newRow("cut short") << Layout::truncated << "en" << damaged
                                   << both(kModuleName + QStringLiteral(" ends after 3000 bytes"),
                                           kModuleName + QStringLiteral(" 只有 3000 字节"));
        QTest::newRow("cut short, in Chinese") << Layout::truncated << "zh-Hans" << damaged
                                               << both(kModuleName + QStringLiteral(" ends after 3000 bytes"),
                                                       kModuleName + QStringLiteral(" 只有 3000 字节"));
        QTest::newRow("another interface version")
            << Layout::otherVersion << "en" << unloadable
            << both(QStringLiteral("has interface version 999, this build needs 2"),
                    QStringLiteral("的接口版本为 999，此版本需要 2"));
        QTest::newRow("no interface version")
            << Layout::unversioned << "en" << unloadable
            << both(QStringLiteral("has no interface version"), QStringLiteral("没有接口版本"));
    }
    // The player and the import say the sentence alone, in the interface language; the
    // transcription inside its own "extraction failed" sentence, in that sentence's language
    // (the system's), so that no line mixes the two.
    void layouts()
    {
        QFETCH(Layout, layout);
        QFETCH(QString, language);
        QFETCH(QStringList, sentence);
        QFETCH(QStringList, reason);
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
        const int shown = language == QLatin1String("en") ? 0 : 1;
        const int system = kv::systemTranslationSuffix(QLocale::system()) == QLatin1String("zh_CN") ? 1 : 0;
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("probe: unread ")) && lines.at(0).contains(kModuleName),
                 qPrintable(all));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("player: ") + sentence.at(shown)), qPrintable(all));
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("import: ") + sentence.at(shown)), qPrintable(all));
        for (const QString &line : lines.mid(1, 2))
            QVERIFY2(line.contains(reason.at(shown)), qPrintable(all));
        const QString extractionFailed = kv::systemText("error.extraction_failed").arg(QString());
        QVERIFY2(lines.at(3).startsWith(QStringLiteral("transcription: ") + extractionFailed + sentence.at(system))
                     && lines.at(3).contains(reason.at(system)),
                 qPrintable(all));
        // Nothing blames the video file.
        for (const QString &blame :
             {QStringLiteral("无效的视频文件路径"), QStringLiteral("视频格式无效或已损坏"),
              kv::systemText("error.extraction_unreadable"), kv::systemText("error.extraction_not_media")})
            QVERIFY2(!all.contains(blame), qPrintable(all));
    }

    // A module file is checked before the loader maps it: cut anywhere inside what the loader
    // maps, it is said to be cut short; intact, or a file that is no library at all, as such.
    void moduleFileIsCheckedBeforeItIsMapped_data()
    {
        QTest::addColumn<qint64>("bytes"); // -1: the whole file
        QTest::addColumn<kv::ComponentFailure::Kind>("kind"); // none: may be loaded
        QTest::newRow("whole") << qint64(-1) << kv::ComponentFailure::Kind::none;
        QTest::newRow("its magic number only") << qint64(4) << kv::ComponentFailure::Kind::truncated;
        QTest::newRow("its header, no segment table") << qint64(64) << kv::ComponentFailure::Kind::truncated;
        QTest::newRow("its first 3000 bytes") << qint64(3000) << kv::ComponentFailure::Kind::truncated;
        QTest::newRow("one byte short of what the loader maps") << qint64(-2) << kv::ComponentFailure::Kind::truncated;
        QTest::newRow("empty") << qint64(0) << kv::ComponentFailure::Kind::notALibrary;
    }
    void moduleFileIsCheckedBeforeItIsMapped()
    {
        QFETCH(qint64, bytes);
        QFETCH(kv::ComponentFailure::Kind, kind);
        QTemporaryDir dir;
        const QString module = dir.filePath(kModuleName);
        qint64 cut = bytes == -1 ? QFileInfo(QStringLiteral(KV_FFMPEG_MODULE)).size() : bytes;
        if (bytes == -2) {
            // What the loader maps ends where the first cut's report says (debugging data follows).
            QVERIFY(cutCopy(QStringLiteral(KV_FFMPEG_MODULE), module, 3000));
            const std::optional<kv::ComponentFailure> first = kv::inspectModuleFile(module);
            QVERIFY(first && first->needed > 3000);
            cut = first->needed - 1;
        }
        QVERIFY(cutCopy(QStringLiteral(KV_FFMPEG_MODULE), module, cut));
        const std::optional<kv::ComponentFailure> found = kv::inspectModuleFile(module);
        QCOMPARE(found ? found->kind : kv::ComponentFailure::Kind::none, kind);
        if (kind == kv::ComponentFailure::Kind::truncated) {
            QCOMPARE(found->size, cut);
            QVERIFY(found->needed > cut);
            QCOMPARE(found->path, module);
        }
    }
};

QTEST_GUILESS_MAIN(TestModuleLookup)
#include "tst_module_lookup.moc"
