#include "views/panels/TranscriptActions.h"

#include "app/AppState.h"
#include "app/Assign.h"
#include "app/LocalizationService.h"
#include "app/PlayerViewModel.h"
#include "media_vm/TranscriptViewModel.h"
#include "model/Log.h"
#include "model/TextTable.h"
#include "views/panels/PanelRules.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace kv {

namespace {

void openContainingFolder(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void putOnClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

void revealFile(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(path);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asynchronous: a file manager that is slow to start must not freeze the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher *w) {
        if (w->isError())
            openContainingFolder(path);
        w->deleteLater();
    });
}

TranscriptActions::TranscriptActions(QObject *parent)
    : TranscriptActions(revealFile, parent)
{ }

TranscriptActions::TranscriptActions(RevealFunction revealer, QObject *parent)
    : QObject(parent)
    , m_reveal(std::move(revealer))
{ }

bool TranscriptActions::copySegments(const QList<TranscriptSegment> &segments)
{
    if (segments.isEmpty())
        return false;
    putOnClipboard(PanelRules::transcriptCopyText(segments));
    log(lcViews(), QStringLiteral("✅ ") + localizedString("transcript.copied_to_clipboard"));
    return true;
}

bool TranscriptActions::exportSegments(const QUuid &videoId, const QList<TranscriptSegment> &segments,
                                       TranscriptExporter &exporter)
{
    if (videoId.isNull() || segments.isEmpty())
        return false;

    Transcript transcript;
    transcript.id = QUuid::createUuid();
    transcript.videoID = videoId;
    transcript.segments = segments;
    QStringList texts;
    texts.reserve(segments.size());
    for (const TranscriptSegment &segment : segments)
        texts.append(segment.text);
    transcript.fullText = texts.join(QLatin1Char(' '));
    transcript.createdAt = transcript.updatedAt = QDateTime::currentDateTime();

    const TranscriptExportResult written = exporter.exportTranscript(transcript);
    if (!written) {
        const QString description = written.error().description();
        warn(lcViews(),
             QStringLiteral("❌ ") + localizedString("transcript.export_failed") + QStringLiteral(": ") + description);
        setExportOutcome(QString(), description);
        return false;
    }
    setExportOutcome(written.value(), QString());
    log(lcViews(),
        QStringLiteral("✅ ") + localizedString("transcript.export_success") + QStringLiteral(": ") + written.value());
    m_reveal(written.value());
    return true;
}

bool TranscriptActions::copyAll(TranscriptViewModel *viewModel)
{
    return viewModel && viewModel->offersTranscript() && copySegments(viewModel->segments());
}

bool TranscriptActions::exportTranscript(TranscriptViewModel *viewModel, const QString &videoId)
{
    if (!viewModel || !viewModel->offersTranscript())
        return false;
    return exportSegments(QUuid::fromString(videoId), viewModel->segments(), viewModel->exporter());
}

void TranscriptActions::startTranscription(TranscriptViewModel *viewModel, AppState *appState)
{
    if (!viewModel || !appState)
        return;
    std::optional<VideoItem> video = appState->playerViewModel()->currentVideo();
    if (!video && appState->selectedVideo())
        video = *appState->selectedVideo();
    viewModel->startTranscription(video, appState);
}

void TranscriptActions::setVideoId(const QString &videoId)
{
    if (videoId == m_videoId)
        return;
    m_videoId = videoId;
    setExportOutcome(QString(), QString());
    emit videoIdChanged();
}

void TranscriptActions::setExportOutcome(const QString &path, const QString &failure)
{
    if (assign(m_exportedPath, path))
        emit exportedPathChanged();
    if (assign(m_exportFailure, failure))
        emit exportFailureChanged();
}

bool SummaryActions::copyAll(const QString &overview, const QStringList &keyPoints, const QStringList &actionItems)
{
    const std::optional<QString> text =
        PanelRules::summaryCopyText(overview, keyPoints, actionItems,
                                    {systemText("copy.overview_label"), systemText("copy.key_points_label"),
                                     systemText("copy.action_items_label")});
    if (!text) {
        log(lcViews(), QStringLiteral("✅ ") + systemText("copy.nothing_to_copy"));
        return false;
    }
    putOnClipboard(*text);
    log(lcViews(), QStringLiteral("✅ ") + systemText("copy.success_message"));
    return true;
}

} // namespace kv
