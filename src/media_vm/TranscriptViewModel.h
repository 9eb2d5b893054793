#pragma once

#include "media/TranscriptExporter.h"
#include "media_vm/TranscriptionJob.h"
#include "model/SubtitleService.h"
#include "model/Transcript.h"
#include "model/VideoItem.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>
#include <optional>

namespace kv {

class DatabaseQueue;
class SubtitleRepositoryProtocol;
class TranscriptRepositoryProtocol;

class AppState;
class LibraryStore;
class AudioProcessingViewModel;

// State behind the transcript panel: the selected video's stored transcript, the segments
// of a running transcription, and the one transcription it drives (store the transcript,
// build and store subtitles, announce them to the player, update the video in the
// library). Whether a run is going on and how far it is are read from the job;
// how the run ended comes back with its outcome. GUI thread only.
class TranscriptViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QDateTime lastUpdated READ lastUpdated NOTIFY lastUpdatedChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(double transcriptionProgress READ transcriptionProgress NOTIFY transcriptionProgressChanged)
    Q_PROPERTY(QString transcriptionMessage READ transcriptionMessage NOTIFY transcriptionMessageChanged)
    // Derived; re-notified when their inputs change and when the interface language switches.
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    // Whether the application state's selected video has its transcript shown here.
    Q_PROPERTY(bool hasTranscript READ hasSelectedVideoTranscript NOTIFY hasTranscriptChanged)
    // Why the last run of the video shown here left no new transcript behind (or could not
    // store it); empty when it did, before any run, and once another video is shown.
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    // The identifier of the video whose transcript is shown; empty when none.
    Q_PROPERTY(QString videoId READ videoId NOTIFY currentVideoItemChanged)

public:
    // The repositories are used on `databaseQueue`, the database's thread; all three outlive
    // the work handed to it. The exporter writes the panel's exports; it outlives the view model.
    TranscriptViewModel(std::shared_ptr<TranscriptRepositoryProtocol> transcriptRepository,
                        std::shared_ptr<SubtitleRepositoryProtocol> subtitleRepository, DatabaseQueue &databaseQueue,
                        std::unique_ptr<SubtitleService> subtitleService, TranscriptExporter &exporter,
                        QObject *parent = nullptr);
    ~TranscriptViewModel() override;

    // The segments shown: a stored transcript, or those of the run going on.
    const QList<TranscriptSegment> &segments() const { return m_segments; }
    QDateTime lastUpdated() const { return m_lastUpdated; }
    // The job runs for the video shown here; its progress.
    bool isTranscribing() const;
    double transcriptionProgress() const;
    QString transcriptionMessage() const { return m_transcriptionMessage; }
    // The video whose transcript is shown.
    const std::optional<VideoItem> &currentVideoItem() const { return m_currentVideoItem; }
    QString videoId() const;
    QString failure() const { return m_failure; }
    // Whether copy and export are offered: for a whole transcript, never while a run is going on.
    bool offersTranscript() const { return !m_segments.isEmpty() && !isTranscribing(); }
    QString statusText() const;
    bool hasTranscript(const VideoItem *video) const;
    bool hasSelectedVideoTranscript() const;

    void setAppState(AppState *appState);
    void setAudioProcessingViewModel(AudioProcessingViewModel *viewModel);

    // Where the panel's export writes a transcript.
    TranscriptExporter &exporter() const { return m_exporter; }

    // Transcribes the video and stores the result; everything is reported through the
    // published state and the log. The future ends when the work is done.
    QFuture<void> startTranscription(const std::optional<VideoItem> &video, AppState *appState);
    // The panel's start button: the video shown here, with the application state.
    Q_INVOKABLE void startTranscription();

    // True at the first pair (up to the shorter list) whose identifiers or texts differ or
    // whose start or end times differ by 0.1 s or more.
    static bool segmentsDiffer(const QList<TranscriptSegment> &a, const QList<TranscriptSegment> &b);

signals:
    void segmentsChanged();
    void lastUpdatedChanged();
    void isTranscribingChanged();
    void transcriptionProgressChanged();
    void transcriptionMessageChanged();
    void currentVideoItemChanged();
    void statusTextChanged();
    void hasTranscriptChanged();
    void failureChanged();

private:
    void handleVideoChange(const std::optional<QUuid> &videoId);
    bool showsRunOf(const AudioProcessingViewModel &job) const;
    void clearTranscript();
    void loadTranscript(const QList<TranscriptSegment> &segments, const VideoItem &video);
    void updateSegments(const QList<TranscriptSegment> &segments);
    void resetForTranscription(const VideoItem &video);
    void afterRun(quint64 run, const VideoItem &video, const RunOutcome &outcome, QPointer<LibraryStore> library,
                  std::shared_ptr<QPromise<void>> done);
    // A run of `video` left no new transcript: the panel shows the stored one again, with
    // `failure` (when not empty) saying why.
    void showStoredTranscript(quint64 run, const VideoItem &video, const QString &failure);
    // The end of a run, after the transcript is stored: the subtitles are built, announced
    // and stored, then the video is updated in the library.
    void buildSubtitles(quint64 run, const VideoItem &video, const VideoItem &withAudio, const Transcript &transcript,
                        QPointer<LibraryStore> library, std::shared_ptr<QPromise<void>> done);
    void finishRun(quint64 run, const VideoItem &video, const VideoItem &withAudio, const Transcript &transcript,
                   bool storageFailed, QPointer<LibraryStore> library, std::shared_ptr<QPromise<void>> done);
    // On the database's thread; the failure's description, or none once stored.
    static std::optional<QString> saveTranscript(TranscriptRepositoryProtocol &repository, const Transcript &transcript,
                                                 const QUuid &videoId);
    static std::optional<QString> saveSubtitles(SubtitleRepositoryProtocol &repository, const SubtitleData &data,
                                                const QUuid &videoId);
    void syncAfterTranscription(const VideoItem &video, bool keepMessage);
    // `withAudio` is the video as the run left it, with the audio it extracted.
    void updateVideoInLibrary(const VideoItem &video, const Transcript &transcript, const VideoItem &withAudio,
                              LibraryStore &library);

    void setSegments(QList<TranscriptSegment> segments);
    void setLastUpdated(const QDateTime &value);
    void setTranscriptionMessage(const QString &value);
    void setCurrentVideoItem(std::optional<VideoItem> video);
    void setFailure(const QString &value);

    QList<TranscriptSegment> m_segments;
    QDateTime m_lastUpdated = QDateTime::currentDateTime();
    QString m_transcriptionMessage;
    std::optional<VideoItem> m_currentVideoItem;
    QString m_failure;
    // Counts the runs started here: only the latest one changes what the panel shows.
    quint64 m_runs = 0;

    QPointer<AudioProcessingViewModel> m_audioProcessingViewModel;
    QPointer<AppState> m_appState;
    std::unique_ptr<SubtitleService> m_subtitleService;
    TranscriptExporter &m_exporter;
    // Shared with the work handed to the database's thread, which may outlive this object.
    std::shared_ptr<TranscriptRepositoryProtocol> m_transcriptRepository;
    std::shared_ptr<SubtitleRepositoryProtocol> m_subtitleRepository;
    DatabaseQueue &m_databaseQueue;
};

} // namespace kv
