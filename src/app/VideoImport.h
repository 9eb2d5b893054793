#pragma once

#include "model/ComponentFailure.h"
#include "model/Result.h"
#include "model/TextTable.h"
#include "model/VideoItem.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kv {

class RecentProbes;

struct VideoImportError
{
    enum class Kind {
        unsupportedFileType,
        fileNotAccessible,
        importFailed,
        fileSelectionCancelled,
        invalidVideoFormat,
        fileSystem, // the file system's own failure, described by its message
        componentUnavailable, // the media module could not be loaded; `component` says why
    };
    VideoImportError(Kind kind = Kind::importFailed, QString message = {})
        : message(std::move(message))
        , m_kind(kind)
    { }

    QString message;
    ComponentFailure component; // payload of componentUnavailable

    static VideoImportError unsupportedFileType(const QString &message) { return {Kind::unsupportedFileType, message}; }
    static VideoImportError fileNotAccessible(const QString &message) { return {Kind::fileNotAccessible, message}; }
    static VideoImportError importFailed(const QString &message) { return {Kind::importFailed, message}; }
    static VideoImportError fileSelectionCancelled() { return {Kind::fileSelectionCancelled, {}}; }
    static VideoImportError invalidVideoFormat() { return {Kind::invalidVideoFormat, {}}; }
    static VideoImportError componentUnavailable(ComponentFailure why)
    {
        VideoImportError error(Kind::componentUnavailable);
        error.component = std::move(why);
        return error;
    }

    Kind kind() const { return m_kind; }
    QString description() const;
    // For the log, which is Chinese: the description, with the media component's failure in
    // Chinese too.
    QString logText() const;
    bool operator==(const VideoImportError &) const = default;

private:
    Kind m_kind;
};

// Limits a chosen file must meet before it is opened as media.
inline constexpr qint64 kMinimumVideoFileSize = 1024;
inline constexpr qint64 kMaximumVideoFileSize = qint64(2) * 1024 * 1024 * 1024;
inline constexpr double kMinimumVideoDuration = 1.0;

// What the checks learned about an acceptable file.
struct ValidatedVideoFile
{
    QUrl fileURL;
    QString title;
    double duration = 0;
};

// Runs the open dialog. The dialog itself is QML (VideoImportDialog.qml) bound to this
// object: it opens on `presentRequested` and answers with `choose`, `cancel` or `fail`.
class FileImporterService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    // The filter's name is Qt's dialog's, not the system's: it speaks the interface language.
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY nameFiltersChanged)
    Q_PROPERTY(bool isPresenting READ isPresenting NOTIFY isPresentingChanged)

public:
    using Picked = std::variant<QUrl, VideoImportError>;

    // `text` gives the dialog's title and message, in the system language as the system's own
    // dialog would say them.
    explicit FileImporterService(QObject *parent = nullptr, TextLookup text = &systemText);

    QString title() const;
    QString message() const;
    QStringList nameFilters() const;
    bool isPresenting() const { return m_pending.has_value(); }

    // Each call's future gets exactly one result. A call while the dialog is open is refused
    // at once, so the open dialog keeps answering the request that opened it.
    QFuture<Picked> presentFilePicker();

    Q_INVOKABLE void choose(const QUrl &fileURL);
    Q_INVOKABLE void cancel();
    // The dialog closed in a way that is neither a choice nor a cancel.
    Q_INVOKABLE void fail();

signals:
    void presentRequested();
    void isPresentingChanged();
    void nameFiltersChanged();

private:
    void report(Picked result);

    TextLookup m_text;
    std::optional<QPromise<Picked>> m_pending;
};

// Shows the open dialog, checks the chosen file and builds the new video. Adding it to a
// project and storing it is the caller's business.
class VideoImportService
{
public:
    using Imported = Result<VideoItem, VideoImportError>;
    virtual ~VideoImportService() = default;
    // The future gets one result, on the GUI thread.
    virtual QFuture<Imported> importVideo() = 0;
    // The dialog's controller, for the QML dialog to bind to; none for a headless import.
    virtual FileImporterService *fileImporter() const { return nullptr; }
};

// The new video for a file that passed the checks: fresh id, not started, nothing derived yet.
VideoItem makeImportedVideo(const ValidatedVideoFile &file);

class FilePickerVideoImportService : public VideoImportService
{
public:
    // Movies in general, MPEG-4 and QuickTime movies (as MIME types); the dialog's own filter
    // lists the file name patterns of the same files.
    static QStringList defaultContentTypes();

    // `probes` keeps what the checks read for the player's load that follows.
    FilePickerVideoImportService(FileImporterService *fileImporter, const RecentProbes &probes,
                                 QStringList supportedContentTypes = defaultContentTypes());
    ~FilePickerVideoImportService() override;
    // The checks run off the GUI thread; a file that does not answer within the probes' bound
    // is refused as not accessible (the read is left to end when it can).
    QFuture<Imported> importVideo() override;
    FileImporterService *fileImporter() const override { return m_fileImporter; }
    const QStringList &supportedContentTypes() const { return m_supportedContentTypes; }

    // The checks in their order: readable, attributes, a regular file, size, readable as media,
    // video track, duration. File-system checks come first, so a pipe, a tiny or an oversized
    // file is never opened as media.
    // Blocks as long as the file system and the read take: call it off the GUI thread.
    static std::variant<ValidatedVideoFile, VideoImportError> validateVideoFile(const QUrl &fileURL,
                                                                                const RecentProbes &probes);

private:
    FileImporterService *m_fileImporter;
    std::unique_ptr<RecentProbes> m_probes;
    QStringList m_supportedContentTypes;
};

} // namespace kv
