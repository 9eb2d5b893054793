/*
 * Gives the app tests throwaway user folders and the files they work on. isolateUserFolders()
 * redirects the environment for the rest of the process, makeMedia() has ffmpeg render a short
 * clip, and makeSparseFile() builds a file of a given size without writing its content out. The
 * two file makers tell of failure through their return value, an empty path or false.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace kv::test {

namespace {

// A memory-backed folder when the machine has one: every database commit syncs its file, and
// on a busy disk those syncs made up most of the state tests' time. The files stay real.
QString isolatedRootTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return QStringLiteral("/dev/shm/kelvarion-test-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/kelvarion-test-XXXXXX");
}

} // namespace

void isolateUserFolders()
{
    // Static, so the folder lasts until the process ends; a plain local would delete it on return,
    // with the variables still pointing into it.
    static QTemporaryDir home(isolatedRootTemplate());
    const QString root = home.path();
    const auto point = [&](const char *variable, const QString &sub) {
        QDir().mkpath(root + sub);
        qputenv(variable, QFile::encodeName(root + sub));
    };
    point("HOME", QStringLiteral("/home"));
    point("XDG_DATA_HOME", QStringLiteral("/data"));
    point("XDG_CONFIG_HOME", QStringLiteral("/config"));
    point("XDG_CACHE_HOME", QStringLiteral("/cache"));
    point("XDG_RUNTIME_DIR", QStringLiteral("/runtime"));
    point("TMPDIR", QStringLiteral("/tmp"));
    // The XDG rules ask for a runtime folder that its owner alone can enter, and Qt checks this.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Test mode places Qt's data, config and cache paths below the home folder, hence the HOME set
    // above.
    QStandardPaths::setTestModeEnabled(true);
}

QString makeMedia(const QString &folder, const QString &fileName, const MediaSpec &spec)
{
    const QString path = QDir(folder).filePath(fileName);
    // Three decimals with a point, whatever the locale: 2.0 becomes "2.000".
    const QString seconds = QString::number(spec.seconds, 'f', 3);
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y")};
    if (spec.video)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=160x120:rate=25:duration=") + seconds;
    if (spec.audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + seconds;
    // ffmpeg applies options to the next file named, so codecs must follow both inputs to count
    // for the output.
    if (spec.video)
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:v")
             << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast");
    if (spec.audio)
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    // Index up front, so a file extended with a hole still opens.
    args << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-f") << spec.container
         << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("/usr/bin/ffmpeg"), args);
    // Also false when ffmpeg could not be started.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", ffmpeg.readAllStandardError().constData());
        return {};
    }
    return path;
}

bool makeSparseFile(const QString &path, qint64 size, const QByteArray &head)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (!head.isEmpty() && file.write(head) != head.size())
        return false;
    // Growing past `head` leaves the hole; a `size` below its length would cut it.
    return file.resize(size);
}

} // namespace kv::test
