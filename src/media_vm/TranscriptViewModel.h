#pragma once

#include "app/LibraryRows.h"
#include "database/SubtitleRepository.h"
#include "database/TranscriptRepository.h"
#include "media_vm/SegmentList.h"
#include "media/TranscriptExportService.h"
#include "model/SubtitleService.h"
#include "model/Transcript.h"
#include "model/VideoItem.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace kv {

class AppState;
class AudioProcessingViewModel;

// State behind the transcript panel: the selected video's stored transcript, the running
// transcription mirrored from the audio-processing view model, and the one transcription it
// drives (store the transcript, build and store subtitles, announce them to the player,
// update the video in the application state). GUI thread only.
class TranscriptViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<kv::SegmentRow> segments READ segmentRowList NOTIFY segmentsChanged)
    Q_PROPERTY(QDateTime lastUpdated READ lastUpdated NOTIFY lastUpdatedChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(double transcriptionProgress READ transcriptionProgress NOTIFY transcriptionProgressChanged)
    Q_PROPERTY(QString transcriptionMessage READ transcriptionMessage NOTIFY transcriptionMessageChanged)
    Q_PROPERTY(kv::VideoRow currentVideoItem READ currentVideoItemRow NOTIFY currentVideoItemChanged)
    // Derived; re-notified when their inputs change and when the interface language switches.
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    // Whether the application state's selected video has its transcript shown here.
    Q_PROPERTY(bool hasTranscript READ hasSelectedVideoTranscript NOTIFY hasTranscriptChanged)

public:
    TranscriptViewModel(TranscriptRepositoryProtocol &transcriptRepository,
                        SubtitleRepositoryProtocol &subtitleRepository,
                        std::unique_ptr<SubtitleService> subtitleService, QObject *parent = nullptr);
    ~TranscriptViewModel() override;

    const QList<TranscriptSegment> &segments() const { return m_segments; }
    QList<SegmentRow> segmentRowList() const;
    QDateTime lastUpdated() const { return m_lastUpdated; }
    bool isTranscribing() const { return m_isTranscribing; }
    double transcriptionProgress() const { return m_transcriptionProgress; }
    QString transcriptionMessage() const { return m_transcriptionMessage; }
    const std::optional<VideoItem> &currentVideoItem() const { return m_currentVideoItem; }
    VideoRow currentVideoItemRow() const;
    QString statusText() const;
    bool hasTranscript(const VideoItem *video) const;
    bool hasSelectedVideoTranscript() const;

    void setAppState(AppState *appState);
    void setAudioProcessingViewModel(AudioProcessingViewModel *viewModel);

    // Writes a transcript for the panel's export and returns the written file's path.
    // main.cpp hands in the export service; without one every export fails.
    using TranscriptExporter = std::function<TranscriptExportResult(const Transcript &)>;
    void setTranscriptExporter(TranscriptExporter exporter) { m_exporter = std::move(exporter); }
    TranscriptExportResult exportTranscript(const Transcript &transcript) const;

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

private:
    void handleVideoChange(const std::optional<QUuid> &videoId);
    void clearTranscript();
    void loadTranscript(const QList<TranscriptSegment> &segments, const VideoItem &video);
    void updateSegments(const QList<TranscriptSegment> &segments);
    void resetForTranscription(const VideoItem &video);
    void afterRun(const VideoItem &video, const VideoItem &chosen, const std::optional<Transcript> &transcript,
                  QPointer<AppState> appState, std::shared_ptr<QPromise<void>> done);
    std::optional<QString> saveTranscript(const Transcript &transcript, const QUuid &videoId);
    std::optional<QString> saveSubtitles(const SubtitleData &data, const QUuid &videoId);
    void syncAfterTranscription(const VideoItem &video, bool keepMessage);
    void updateVideoInAppState(const VideoItem &video, const Transcript &transcript, const VideoItem &chosen,
                               AppState &appState);

    void setSegments(QList<TranscriptSegment> segments);
    void setLastUpdated(const QDateTime &value);
    void setIsTranscribing(bool value);
    void setTranscriptionProgress(double value);
    void setTranscriptionMessage(const QString &value);
    void setCurrentVideoItem(std::optional<VideoItem> video);

    QList<TranscriptSegment> m_segments;
    QDateTime m_lastUpdated = QDateTime::currentDateTime();
    bool m_isTranscribing = false;
    double m_transcriptionProgress = 0;
    QString m_transcriptionMessage;
    std::optional<VideoItem> m_currentVideoItem;

    QPointer<AudioProcessingViewModel> m_audioProcessingViewModel;
    QPointer<AppState> m_appState;
    std::optional<std::optional<QUuid>> m_lastDeliveredVideoId;
    // The last list taken from the job; a consecutive list that shows the same is dropped.
    std::optional<QList<TranscriptSegment>> m_lastMirroredSegments;
    std::unique_ptr<SubtitleService> m_subtitleService;
    TranscriptExporter m_exporter;
    TranscriptRepositoryProtocol &m_transcriptRepository;
    SubtitleRepositoryProtocol &m_subtitleRepository;
};

} // namespace kv
