#pragma once

#include <QSet>
#include <QString>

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

// A WAV file whose header was patched when writing finished: its sizes match the file.
bool isFinishedWav(const QString &path);

// Removes what runs that ended without cleaning up (a crash, a kill) left in the work folder:
// extracted WAVs that no stored video points to (above all the partial ones whose header was
// never finished), folders of pieces and recognizer output. A WAV named in `keep` (local
// paths of the videos' stored audio) stays, and so does everything changed less than
// `minimumAgeSeconds` ago, which may belong to a run of another instance still under way.
// Only the work folder's own file names are touched. Blocking; run it off the GUI thread.
WorkFileCleanupReport removeLeftoverWorkFiles(const QString &workDirectory, const QSet<QString> &keep,
                                              int minimumAgeSeconds = 600);

} // namespace kv
