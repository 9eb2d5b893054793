#pragma once

#include "assistant/SummaryService.h"
#include "assistant/TextLookup.h"
#include "model/VideoItem.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace kv {

class AppState;
class DatabaseQueue;
class LatestRequest;
class SummaryRepositoryProtocol;

// The summary of the selected video for the summary panel. Follows the selected video,
// shows its stored summary (else the one the video holds in memory), and on request asks
// the summary service, stores the answer for the video that asked and shows it while
// that video is selected.
class SummaryViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString overview READ overview NOTIFY summaryChanged)
    Q_PROPERTY(QStringList keyPoints READ keyPoints NOTIFY summaryChanged)
    Q_PROPERTY(QStringList actionItems READ actionItems NOTIFY summaryChanged)
    Q_PROPERTY(QDateTime lastUpdated READ lastUpdated NOTIFY lastUpdatedChanged)
    Q_PROPERTY(QString lastUpdatedText READ lastUpdatedText NOTIFY lastUpdatedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY summaryChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool hasVideoContent READ hasVideoContent NOTIFY hasVideoContentChanged)

public:
    // `systemText` gives the error texts (system language); the repository stores summaries
    // and is used on `databaseQueue`, the database's thread (both outlive the work handed to it).
    SummaryViewModel(SummaryService &service, std::shared_ptr<SummaryRepositoryProtocol> repository,
                     DatabaseQueue &databaseQueue, TextLookup systemText, QObject *parent = nullptr);
    ~SummaryViewModel() override;

    void setAppState(AppState *appState);

    QString overview() const { return m_overview; }
    QStringList keyPoints() const { return m_keyPoints; }
    QStringList actionItems() const { return m_actionItems; }
    QDateTime lastUpdated() const { return m_lastUpdated; }
    QString lastUpdatedText() const;
    bool isLoading() const { return m_isLoading; }
    bool hasContent() const { return m_hasContent; }
    // Empty when no error is shown.
    QString errorMessage() const { return m_errorMessage; }
    bool hasError() const { return m_hasError; }
    bool hasVideoContent() const;

    // Returns once the request is started or an error is shown.
    Q_INVOKABLE void generateSummary();
    Q_INVOKABLE void clearSummary();
    void updateSummary(const QString &overview, const QStringList &keyPoints, const QStringList &actionItems);

signals:
    void summaryChanged();
    void lastUpdatedChanged();
    void isLoadingChanged();
    void errorChanged();
    void hasVideoContentChanged();

private:
    void selectedVideoChanged();
    void loadSummary(const std::optional<QUuid> &videoId);
    // What the database's thread read or wrote, defined with the code that uses it.
    struct StoredSummaries;
    struct SavedSummary;
    void showStoredSummary(const VideoItem &video, const StoredSummaries &read);
    void finishGeneration(const VideoItem &video, const SummaryResult<Summary> &result);
    // The failure's description, nothing when stored.
    std::optional<QString> finishSaving(const VideoItem &video, const Summary &summary, const SavedSummary &saved);
    void showContent(const QString &overview, const QStringList &keyPoints, const QStringList &actionItems);
    // updateSummary's logged change; `loadingEnds` when it answers a request.
    void presentSummary(const QString &overview, const QStringList &keyPoints, const QStringList &actionItems,
                        bool loadingEnds);
    void clearContent();
    void updateAppStateSummary(const QUuid &videoId, const Summary &summary);
    // `failure`: the provider's failure the text describes, said again on a language switch.
    void showError(const QString &text, std::optional<SummaryServiceError> failure = std::nullopt);
    void setIsLoading(bool loading);
    std::optional<QUuid> selectedVideoId() const;

    SummaryService &m_service;
    // Shared with the work handed to the database's thread, which may outlive this object.
    std::shared_ptr<SummaryRepositoryProtocol> m_repository;
    DatabaseQueue &m_databaseQueue;
    // The selected video's stored summary; a read for a video selected before is dropped.
    std::unique_ptr<LatestRequest> m_reads;
    TextLookup m_text;
    QPointer<AppState> m_appState;
    std::optional<std::optional<QUuid>> m_deliveredVideoId;
    QSet<QUuid> m_generating;

    QString m_overview;
    QStringList m_keyPoints;
    QStringList m_actionItems;
    QDateTime m_lastUpdated;
    bool m_isLoading = false;
    bool m_hasContent = false;
    QString m_errorMessage;
    bool m_hasError = false;
    std::optional<SummaryServiceError> m_shownFailure;
};

// The transcript counts when it has a segment or a non-empty full text.
bool hasUsableTranscript(const VideoItem &video);

} // namespace kv
