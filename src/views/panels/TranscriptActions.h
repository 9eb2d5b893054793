#pragma once

#include "media_vm/TranscriptViewModel.h"
#include "model/Transcript.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace kv {

class AppState;
class TranscriptViewModel;

// Shows a written file to the user: selected in the desktop's file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems), or its folder opened when no file manager
// answers. Returns at once; the bus is asked from a thread of its own.
void revealFile(const QString &path);

// Copy all and export of the transcript panel. Export writes the transcript through the
// view model's exporter (plain text with timestamps in the Documents folder) on a thread of
// its own, so a folder whose writes block holds up nothing, and then reveals the file. While
// it runs `isExporting` holds; its outcome then stays visible in the
// panel until the next export or until the panel shows another video: the written file's
// path (`exportedPath`), since a desktop without a file manager shows nothing, or the
// failure (`exportFailure`).
class TranscriptActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Description of the last export's failure; empty after a success or before any export.
    Q_PROPERTY(QString exportFailure READ exportFailure NOTIFY exportFailureChanged)
    // Path of the file the last export wrote; empty after a failure or before any export.
    Q_PROPERTY(QString exportedPath READ exportedPath NOTIFY exportedPathChanged)
    // An export of the shown video is being written; another waits until it ends.
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY exportingChanged)
    // The video the panel shows; another one forgets the last export's outcome.
    Q_PROPERTY(QString videoId READ videoId WRITE setVideoId NOTIFY videoIdChanged)

public:
    using RevealFunction = std::function<void(const QString &)>;

    // Shows written files in the real file manager.
    explicit TranscriptActions(QObject *parent = nullptr);
    explicit TranscriptActions(RevealFunction revealer, QObject *parent = nullptr);

    QString exportFailure() const { return m_exportFailure; }
    QString exportedPath() const { return m_exportedPath; }
    bool isExporting() const { return m_exporting; }
    QString videoId() const { return m_videoId; }
    void setVideoId(const QString &videoId);

    // Puts "[mm:ss] text" lines on the clipboard; nothing happens without segments.
    bool copySegments(const QList<TranscriptSegment> &segments);
    Q_INVOKABLE bool copyAll(kv::TranscriptViewModel *viewModel);
    // The shown video (`videoId`) with the view model's segments; nothing while it transcribes.
    // Returns whether an export started.
    Q_INVOKABLE bool exportTranscript(kv::TranscriptViewModel *viewModel, const QString &videoId);
    // Transcribes the selected video; nothing while none is selected or its stored transcript
    // is still being read.
    Q_INVOKABLE void startTranscription(kv::TranscriptViewModel *viewModel, kv::AppState *appState);
    // Nothing happens without a video, without segments or while an export runs. Returns
    // whether an export started; its outcome comes later, on this thread.
    bool exportSegments(const QUuid &videoId, const QList<TranscriptSegment> &segments,
                        const TranscriptExporter &exporter);

signals:
    void exportFailureChanged();
    void exportedPathChanged();
    void exportingChanged();
    void videoIdChanged();

private:
    // One outcome at a time: a failure clears the path and a written path the failure.
    void setExportOutcome(const QString &path, const QString &failure);
    void setExporting(bool exporting);
    // The outcome of export `serial`; dropped when a later export or another video replaced it.
    void finishExport(quint64 serial, const QString &path, const QString &failure);

    RevealFunction m_reveal;
    QString m_exportFailure;
    QString m_exportedPath;
    QString m_videoId;
    bool m_exporting = false;
    quint64 m_exportSerial = 0;
};

// Copy all of the summary panel. Its labels and log lines follow the system language.
class SummaryActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Returns whether anything was put on the clipboard.
    Q_INVOKABLE static bool copyAll(const QString &overview, const QStringList &keyPoints,
                                    const QStringList &actionItems);
};

} // namespace kv
