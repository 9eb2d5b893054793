/*
 * Clears a work folder of files abandoned by earlier runs while leaving alone those still in use.
 * Use is signalled by a lock file beside the entry: LiveWorkLock holds it for as long as the
 * object lives, and the sweep probes the same path before it deletes. Both sides form that path
 * through lockPathFor(), so they have to agree on it. In the sweep, WAV headers are read just to
 * sort the removed files into finished and partial ones for the report.
 */
#include "media/WorkFileCleanup.h"

#include "media/WavFile.h"
#include "model/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QtEndian>

namespace kv {

namespace {

constexpr QLatin1StringView kLockSuffix(".lock");

// True while a live process (this one included) holds the lock next to `path`. The lock of a
// process that is gone is taken over and removed.
bool heldByLiveRun(const QString &path)
{
    const QString lockPath = LiveWorkLock::lockPathFor(path);
    // Checked first because tryLock() would create a lock file where there was none.
    if (!QFileInfo::exists(lockPath))
        return false;
    QLockFile probe(lockPath);
    // Only a dead owner makes a lock stale, never its age: runs last for hours.
    probe.setStaleLockTime(0);
    // Every failure counts as held, a folder that refuses the lock file included, so doubt keeps
    // the entry.
    if (!probe.tryLock(0))
        return true;
    probe.unlock();
    return false;
}

} // namespace

LiveWorkLock::LiveWorkLock(const QString &path)
    : m_lock(std::make_unique<QLockFile>(lockPathFor(path)))
{
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0))
        m_lock.reset();
}

// Defined here, where QLockFile is a complete type, as the unique_ptr needs. Destroying a held
// QLockFile unlocks it and removes its file.
LiveWorkLock::~LiveWorkLock() = default;

QString LiveWorkLock::lockPathFor(const QString &path)
{
    return QFileInfo(path).absoluteFilePath() + kLockSuffix;
}

bool isFinishedWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The RIFF size leaves out the first eight bytes: 32000 bytes of samples after a 44-byte
    // header make a file of 32044 bytes and a stored size of 32036.
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE"
        || qint64(qFromLittleEndian<quint32>(riff.constData() + 4)) != file.size() - 8)
        return false;
    file.seek(0);
    const auto info = wav::readInfo(file);
    if (!info.ok())
        return false;
    // readInfo clips the data size to the file; the header itself must say the same.
    file.seek(info.value().dataOffset - 4);
    const QByteArray size = file.read(4);
    // The samples must also reach the end of the file, so a WAV with another chunk after them does
    // not count as finished.
    return size.size() == 4 && qint64(qFromLittleEndian<quint32>(size.constData())) == info.value().dataBytes
        && info.value().dataOffset + info.value().dataBytes == file.size();
}

WorkFileCleanupReport removeLeftoverWorkFiles(const QString &workDirectory, const QSet<QString> &keep,
                                              int minimumAgeSeconds)
{
    WorkFileCleanupReport report;
    // QDir takes an empty path as the current directory, which would then be swept.
    if (workDirectory.isEmpty())
        return report;
    QSet<QString> kept;
    for (const QString &path : keep)
        kept.insert(QFileInfo(path).absoluteFilePath());
    // With 600 seconds, an entry changed nine minutes ago is skipped and one changed eleven
    // minutes ago is considered.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-minimumAgeSeconds);
    const QDir dir(workDirectory);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (entry.lastModified().toUTC() > cutoff)
            continue;
        const QString name = entry.fileName();
        const QString path = entry.absoluteFilePath();
        // For a lone audio_ lock the result of the probe is dropped: the call itself removes the
        // lock of a dead owner.
        if (name.endsWith(kLockSuffix)) {
            // A lock whose entry is gone guards nothing; a live owner still keeps it.
            if (name.startsWith(QLatin1String("audio_")) && !QFileInfo::exists(path.chopped(kLockSuffix.size())))
                heldByLiveRun(path.chopped(kLockSuffix.size()));
            continue;
        }
        if (heldByLiveRun(path))
            continue;
        if (entry.isDir()) {
            if (name.startsWith(QLatin1String("audio_segments_")) && QDir(path).removeRecursively())
                ++report.segmentFolders;
        } else if (name.startsWith(QLatin1String("whisper-")) && name.endsWith(QLatin1String(".json"))) {
            if (QFile::remove(path))
                ++report.recognizerFiles;
        } else if (name.startsWith(QLatin1String("audio_")) && name.endsWith(QLatin1String(".wav"))
                   && !kept.contains(path)) {
            // Has to be determined while the file still exists; a failed removal is not counted.
            const bool finished = isFinishedWav(path);
            if (QFile::remove(path))
                ++(finished ? report.orphanWavFiles : report.partialWavFiles);
        }
    }
    if (report.total() > 0) {
        log(lcMedia(),
            QStringLiteral(
                "🧹 已清理上次运行遗留的工作文件: %1 个未完成的音频, %2 个无主音频, %3 个分段文件夹, %4 个识别结果")
                .arg(report.partialWavFiles)
                .arg(report.orphanWavFiles)
                .arg(report.segmentFolders)
                .arg(report.recognizerFiles));
    }
    return report;
}

} // namespace kv
