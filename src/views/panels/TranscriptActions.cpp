#include "views/panels/TranscriptActions.h"

#include "app/AppState.h"
#include "app/Assign.h"
#include "app/LocalizationService.h"
#include "app/PlayerViewModel.h"
#include "media_vm/TranscriptViewModel.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/ServiceThread.h"
#include "model/TextTable.h"
#include "model/Unjoined.h"
#include "views/panels/PanelRules.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

namespace kv {

namespace {

// The desktop's opener is started from the GUI thread, where Qt's platform services live; it
// runs as a process of its own, so nothing here waits for it.
void openContainingFolder(const QString &path)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())); },
            Qt::QueuedConnection);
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
    // The first use of the session bus connects to it and waits for the bus's answer, which a
    // bus that hangs never gives: that wait, and the call, happen on a thread of their own.
    runOnServiceThread(QStringLiteral("kelvarion-desktop"), [path] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return openContainingFolder(path);
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                           QStringLiteral("/org/freedesktop/FileManager1"),
                                           QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // Asynchronous: a file manager that is slow to start holds up nothing.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher *w) {
            if (w->isError())
                openContainingFolder(path);
            w->deleteLater();
        });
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
                                       const TranscriptExporter &exporter)
{
    if (videoId.isNull() || segments.isEmpty() || m_exporting)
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

    const quint64 serial = ++m_exportSerial;
    setExporting(true);
    // The panel may be gone when the write ends (another tab shown): the export is still logged
    // and its file still shown, since the user asked for both.
    const QPointer<TranscriptActions> self(this);
    onResult(QCoreApplication::instance(), runUnjoined(exporter.exportWork(transcript)),
             [self, serial, reveal = m_reveal](const TranscriptExportResult &written) {
                 if (!written) {
                     const QString description = written.error().description();
                     warn(lcViews(),
                          QStringLiteral("❌ ") + localizedString("transcript.export_failed") + QStringLiteral(": ")
                              + description);
                     if (self)
                         self->finishExport(serial, QString(), description);
                     return;
                 }
                 if (self)
                     self->finishExport(serial, written.value(), QString());
                 log(lcViews(),
                     QStringLiteral("✅ ") + localizedString("transcript.export_success") + QStringLiteral(": ")
                         + written.value());
                 reveal(written.value());
             });
    return true;
}

bool TranscriptActions::copyAll(TranscriptViewModel *viewModel)
{
    return viewModel && viewModel->offersTranscript() && copySegments(viewModel->segments());
}

bool TranscriptActions::exportTranscript(TranscriptViewModel *viewModel, const QString &videoId)
{
    // The segments must be that video's: the view model follows a new selection a moment later.
    if (!viewModel || !viewModel->offersTranscript() || viewModel->videoId() != videoId)
        return false;
    return exportSegments(QUuid::fromString(videoId), viewModel->segments(), viewModel->exporter());
}

void TranscriptActions::startTranscription(TranscriptViewModel *viewModel, AppState *appState)
{
    // The selected video, by its own record: the player may still be opening its file or hold
    // none, and what it held before belongs to another video.
    const VideoItem *selected = appState ? appState->selection().video() : nullptr;
    if (!viewModel || !selected || appState->library().awaitsDetails(selected->id))
        return;
    viewModel->startTranscription(*selected, appState);
}

void TranscriptActions::setVideoId(const QString &videoId)
{
    if (videoId == m_videoId)
        return;
    m_videoId = videoId;
    // An export still running belongs to the video it was made for: its outcome is not said
    // under this one, and this one can be exported meanwhile.
    ++m_exportSerial;
    setExporting(false);
    setExportOutcome(QString(), QString());
    emit videoIdChanged();
}

void TranscriptActions::setExporting(bool exporting)
{
    if (assign(m_exporting, exporting))
        emit exportingChanged();
}

void TranscriptActions::finishExport(quint64 serial, const QString &path, const QString &failure)
{
    if (serial != m_exportSerial)
        return;
    setExporting(false);
    setExportOutcome(path, failure);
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
