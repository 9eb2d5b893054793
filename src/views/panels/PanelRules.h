#pragma once

#include "assistant_vm/SettingsViewModel.h"
#include "model/Transcript.h"
#include "model/VideoItem.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kv {

struct SummaryCopyLabels
{
    QString overview;
    QString keyPoints;
    QString actionItems;
};

// The decisions of the study panels, kept out of QML so they can be tested as tables.
// Video identifiers are texts because that is how QML holds them; empty means none.
class PanelRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class TranscriptScreen { NoVideo, Start, Transcript };
    Q_ENUM(TranscriptScreen)
    // In the order the rules are tried.
    enum class SummaryScreen {
        Onboarding,
        SelectVideo,
        TranscriptRequired,
        Transcribing,
        TranscriptFailed,
        EmptyTranscript,
        Content,
        Generating,
        Ready,
    };
    Q_ENUM(SummaryScreen)
    // Named apart from the screens: QML sees every enumeration value of the type in one namespace.
    enum class Stage { PreparingStage, ExtractingStage, TranscribingStage };
    Q_ENUM(Stage)

    using QObject::QObject;

    // When the player and the selection hold different videos (the selected one is still
    // opening, or failed to), logs both; the panels always use the selected one. Absent videos
    // have an empty id and are named "nil".
    Q_INVOKABLE static void reportVideoMismatch(const QString &playerVideoId, const QString &playerTitle,
                                                const QString &selectedVideoId, const QString &selectedTitle);

    // A text that follows the system language whatever the language chosen in the application.
    Q_INVOKABLE static QString systemText(const QString &key);

    // `format` with %1..%9 replaced by `values` in one pass, so a value holding "%2" stays
    // as it is; a text without the markers (a key missing from the tables) is returned whole.
    Q_INVOKABLE static QString fill(const QString &format, const QVariantList &values);

    // What the about page shows of the application: "name", "version" and "build".
    Q_INVOKABLE static QVariantMap applicationInfo();

    // The transcript counts only when the view model holds it for the displayed video
    // itself; segments of another video do not.
    Q_INVOKABLE static kv::PanelRules::TranscriptScreen transcriptScreen(const QString &displayedVideoId,
                                                                         const QString &transcriptVideoId,
                                                                         int segmentCount, bool isTranscribing);

    // Export is offered for a finished transcript only: during a run the segments are a
    // part of it. A transcript stored earlier (no run known) is offered too.
    Q_INVOKABLE static bool exportOffered(int segmentCount, bool isTranscribing);

    // Ready with a key of any content (blanks count) whose last test did not fail.
    static bool isAIReady(const QString &apiKey, std::optional<bool> apiKeyTestSuccess);
    Q_INVOKABLE static bool isAIReady(const QString &apiKey, kv::SettingsViewModel::KeyTestOutcome apiKeyTestSuccess);

    // `status` is none when no video is selected.
    static SummaryScreen summaryScreen(bool aiReady, bool hasVideoContent, std::optional<TranscriptionStatus> status,
                                       bool hasContent, bool isLoading);
    // `status`: the selected video's raw status text ("not_started", "done", ...), empty
    // when no video is selected.
    Q_INVOKABLE static kv::PanelRules::SummaryScreen summaryScreen(bool aiReady, bool hasVideoContent,
                                                                   const QString &status, bool hasContent,
                                                                   bool isLoading);

    Q_INVOKABLE static kv::PanelRules::Stage progressStage(bool isExtractingAudio, bool isTranscribing);

    // How many pieces are done while piece `current` (1-based) of `total` is being transcribed:
    // the piece bar fills as pieces end, as the run's percentage does, so a run of one piece
    // is not shown full while it runs.
    Q_INVOKABLE static int piecesDone(int current, int total);

    // The question a send submits: trimmed of white space and line breaks; empty means
    // there is nothing to send.
    Q_INVOKABLE static QString questionToSend(const QString &typed);

    // "[mm:ss] text" per segment joined by "\n"; minutes are not wrapped at 60 and a
    // negative start reads as 00:00.
    static QString transcriptCopyText(const QList<TranscriptSegment> &segments);

    // The copied form of a summary; none when the overview is empty and both lists are
    // too. An overview of blanks is content.
    static std::optional<QString> summaryCopyText(const QString &overview, const QStringList &keyPoints,
                                                  const QStringList &actionItems, const SummaryCopyLabels &labels);
};

} // namespace kv
