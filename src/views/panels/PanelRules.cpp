/*
 * Decides what the transcript and summary panels display, and builds the texts they copy, fill in
 * or send. The functions are static and hold no state; their results follow from the arguments,
 * apart from the system texts and build details they look up. Two decisions come in a typed form
 * with std::optional and in a form for QML, which converts its argument and passes it on, so the
 * rules themselves exist once. reportVideoMismatch differs in that it writes to the log instead of
 * returning something.
 */
#include "views/panels/PanelRules.h"

#include "app/BuildSettings.h"
#include "model/Log.h"
#include "model/TextTable.h"

#include <algorithm>

namespace kv {

void PanelRules::reportVideoMismatch(const QString &playerVideoId, const QString &playerTitle,
                                     const QString &selectedVideoId, const QString &selectedTitle)
{
    if (playerVideoId == selectedVideoId)
        return;
    const auto name = [](const QString &id, const QString &title) {
        // The id decides whether a video is present, so a present video with an empty title is
        // logged as empty, not as "nil".
        return id.isEmpty() ? QStringLiteral("nil") : title;
    };
    const QString player = name(playerVideoId, playerTitle);
    const QString selected = name(selectedVideoId, selectedTitle);
    warn(lcViews(), QStringLiteral("⚠️ 视频状态不一致:"));
    log(lcViews(), QStringLiteral("  playerViewModel.currentVideo: ") + player);
    log(lcViews(), QStringLiteral("  appState.selectedVideo: ") + selected);
    // The selected video is the one the user acts on, whatever the player holds meanwhile.
    log(lcViews(), QStringLiteral("  最终使用: ") + selected);
}

PanelRules::TranscriptScreen PanelRules::transcriptScreen(const QString &displayedVideoId,
                                                          const QString &transcriptVideoId, int segmentCount,
                                                          bool isTranscribing)
{
    if (displayedVideoId.isEmpty())
        return TranscriptScreen::NoVideo;
    const bool hasTranscript = segmentCount > 0 && displayedVideoId == transcriptVideoId;
    // A run opens the transcript screen before the first segment exists: 0 segments give
    // Transcript while transcribing and Start otherwise.
    return hasTranscript || isTranscribing ? TranscriptScreen::Transcript : TranscriptScreen::Start;
}

bool PanelRules::exportOffered(int segmentCount, bool isTranscribing)
{
    return segmentCount > 0 && !isTranscribing;
}

bool PanelRules::isAIReady(const QString &apiKey, std::optional<bool> apiKeyTestSuccess)
{
    // Comparing an optional with false by != is true for an empty one, so an untested key passes;
    // a plain test for success would refuse it.
    return !apiKey.isEmpty() && apiKeyTestSuccess != false;
}

PanelRules::SummaryScreen PanelRules::summaryScreen(bool aiReady, bool hasVideoContent,
                                                    std::optional<TranscriptionStatus> status, bool hasContent,
                                                    bool isLoading)
{
    if (!aiReady)
        return SummaryScreen::Onboarding;
    // The status matters only while there is no transcript content; once there is, a failed or
    // running status no longer changes the screen.
    if (!hasVideoContent) {
        if (!status)
            return SummaryScreen::SelectVideo;
        switch (*status) {
        case TranscriptionStatus::idle:
        case TranscriptionStatus::notStarted:
            return SummaryScreen::TranscriptRequired;
        case TranscriptionStatus::running:
        case TranscriptionStatus::inProgress:
            return SummaryScreen::Transcribing;
        case TranscriptionStatus::error:
        case TranscriptionStatus::failed:
            return SummaryScreen::TranscriptFailed;
        case TranscriptionStatus::done:
        case TranscriptionStatus::completed:
            return SummaryScreen::EmptyTranscript;
        }
    }
    // Existing content wins over loading, so a summary stays on screen while another is generated.
    if (hasContent)
        return SummaryScreen::Content;
    return isLoading ? SummaryScreen::Generating : SummaryScreen::Ready;
}

PanelRules::Stage PanelRules::progressStage(bool isExtractingAudio, bool isTranscribing)
{
    if (isExtractingAudio)
        return Stage::ExtractingStage;
    return isTranscribing ? Stage::TranscribingStage : Stage::PreparingStage;
}

int PanelRules::piecesDone(int current, int total)
{
    // Piece 3 of 5 gives 2 and piece 1 of 1 gives 0. The inner max keeps the upper bound at 0 or
    // more, since std::clamp is undefined when its bounds cross.
    return std::clamp(current - 1, 0, std::max(total, 0));
}

QString PanelRules::transcriptCopyText(const QList<TranscriptSegment> &segments)
{
    QStringList lines;
    lines.reserve(segments.size());
    for (const TranscriptSegment &segment : segments)
        lines.append(QLatin1Char('[') + segment.formattedStartTime() + QLatin1String("] ") + segment.text);
    return lines.join(QLatin1Char('\n'));
}

namespace {

void appendNumbered(QString &text, const QStringList &items)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        text += QString::number(i + 1) + QLatin1String(". ") + items.at(i) + QLatin1Char('\n');
}

} // namespace

std::optional<QString> PanelRules::summaryCopyText(const QString &overview, const QStringList &keyPoints,
                                                   const QStringList &actionItems, const SummaryCopyLabels &labels)
{
    if (overview.isEmpty() && keyPoints.isEmpty() && actionItems.isEmpty())
        return std::nullopt;
    QString text;
    // Each section is left out with its label when empty. An overview "A" with the key point "x"
    // gives the first label, A, a blank line, the second label, "1. x" and a blank line.
    if (!overview.isEmpty())
        text += labels.overview + QLatin1Char('\n') + overview + QLatin1String("\n\n");
    if (!keyPoints.isEmpty()) {
        text += labels.keyPoints + QLatin1Char('\n');
        appendNumbered(text, keyPoints);
        text += QLatin1Char('\n');
    }
    if (!actionItems.isEmpty()) {
        text += labels.actionItems + QLatin1Char('\n');
        appendNumbered(text, actionItems);
    }
    return text;
}

QString PanelRules::systemText(const QString &key)
{
    // The kv:: prefix is needed: the bare name would find this member function. The temporary
    // UTF-8 bytes live until the call returns.
    return kv::systemText(key.toUtf8().constData());
}

QString PanelRules::fill(const QString &format, const QVariantList &values)
{
    QString result;
    result.reserve(format.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            // digitValue is -1 for a non-digit, so "%d" and "%0" are copied as they stand, as is a
            // number beyond the list. One digit is read: "%12" is value 1 followed by "2".
            const int n = format.at(i + 1).digitValue();
            if (n >= 1 && n <= values.size()) {
                result += values.at(n - 1).toString();
                // Skips the digit. The inserted value is not scanned again: "%1/%2" with the
                // values "%2" and 7 yields "%2/7".
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QVariantMap PanelRules::applicationInfo()
{
    // The build number may be configured empty; the version always comes from the project.
    const QString buildNumber = QString::fromUtf8(build::appBuild);
    return {
        {QStringLiteral("name"), QStringLiteral("Kelvarion")},
        {QStringLiteral("version"), QString::fromUtf8(build::appVersion)},
        {QStringLiteral("build"), buildNumber.isEmpty() ? QStringLiteral("1") : buildNumber},
    };
}

QString PanelRules::questionToSend(const QString &typed)
{
    return typed.trimmed();
}

bool PanelRules::isAIReady(const QString &apiKey, SettingsViewModel::KeyTestOutcome apiKeyTestSuccess)
{
    using Result = SettingsViewModel::KeyTestOutcome;
    std::optional<bool> tested;
    // Untested stays empty rather than false, as false would make the key count as failed.
    if (apiKeyTestSuccess != Result::Untested)
        tested = apiKeyTestSuccess == Result::Passed;
    return isAIReady(apiKey, tested);
}

PanelRules::SummaryScreen PanelRules::summaryScreen(bool aiReady, bool hasVideoContent, const QString &status,
                                                    bool hasContent, bool isLoading)
{
    // A selected video with a status text we do not know is treated as not started,
    // so the panel asks for a transcript rather than claiming no video is selected.
    std::optional<TranscriptionStatus> parsed;
    if (!status.isEmpty())
        parsed = fromRaw<TranscriptionStatus>(status).value_or(TranscriptionStatus::notStarted);
    return summaryScreen(aiReady, hasVideoContent, parsed, hasContent, isLoading);
}

} // namespace kv
