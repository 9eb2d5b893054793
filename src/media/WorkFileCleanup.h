#pragma once

#include <QSet>
#include <QString>

#include <memory>

class QLockFile;

namespace kv {

// What the start-up clean-up of the media work folder removed.
struct WorkFileCleanupReport
{
    int partialWavFiles = 0;
    int orphanWavFiles = 0;
    int segmentFolders = 0;
    int recognizerFiles = 0;

    int total() const { return partialWavFiles + orphanWavFiles + segmentFolders + recognizerFiles; }
};

// Marks a work file or folder as in use by a run of this process through a lock file next to
// it (`<path>.lock`), held until this object goes: the start-up clean-up of another instance
// leaves the entry alone however old it is. A lock left by a process that died protects nothing.
class LiveWorkLock
{
public:
    explicit LiveWorkLock(const QString &path);
    ~LiveWorkLock();
    LiveWorkLock(const LiveWorkLock &) = delete;
    LiveWorkLock &operator=(const LiveWorkLock &) = delete;

    // False when the lock could not be taken (another holder, an unwritable folder).
    bool isHeld() const { return m_lock != nullptr; }
    static QString lockPathFor(const QString &path);

private:
    std::unique_ptr<QLockFile> m_lock;
};

// A WAV file whose header was patched when writing finished: its sizes match the file.
bool isFinishedWav(const QString &path);

// Removes what runs that ended without cleaning up (a crash, a kill) left in the work folder:
// extracted WAVs that no stored video points to (above all the partial ones whose header was
// never finished), folders of pieces and recognizer output. A WAV named in `keep` (local
// paths of the videos' stored audio) stays, and so does everything changed less than
// `minimumAgeSeconds` ago, or held by a live run (LiveWorkLock) of any instance; stale locks
// of dead runs go with their entries.
// Only the work folder's own file names are touched. Blocking; run it off the GUI thread.
WorkFileCleanupReport removeLeftoverWorkFiles(const QString &workDirectory, const QSet<QString> &keep,
                                              int minimumAgeSeconds = 600);

} // namespace kv
