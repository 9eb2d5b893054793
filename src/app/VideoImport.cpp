/*
 * Takes a video from the open dialog to a new VideoItem, with every refusal carried as a
 * VideoImportError. The dialog's side holds at most one promise: presentFilePicker creates it, and
 * choose, cancel or fail settles it through report. The import chains onto that future: an error
 * from the dialog passes straight through, while a chosen file is checked in the background under
 * a time limit and then made into a video.
 */
#include "app/VideoImport.h"

#include "app/LocalizationService.h"
#include "app/RecentProbes.h"
#include "media/MediaProbe.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/NotificationCenter.h"
#include "model/Unjoined.h"

#include <QFileInfo>
#include <QMetaMethod>

namespace kv {

QString VideoImportError::description() const
{
    // There is no default label, so a compiler can warn when a new kind is left out. The
    // fileSystem kind has no prefix of its own and falls to the bare message below.
    switch (m_kind) {
    case Kind::unsupportedFileType:
        return QStringLiteral("不支持的视频格式：") + message;
    case Kind::fileNotAccessible:
        return QStringLiteral("无法访问文件：") + message;
    case Kind::importFailed:
        return QStringLiteral("视频导入失败：") + message;
    case Kind::fileSelectionCancelled:
        return QStringLiteral("用户取消了文件选择");
    case Kind::invalidVideoFormat:
        return QStringLiteral("视频格式无效或已损坏");
    case Kind::componentUnavailable:
        return component.description(&interfaceText);
    case Kind::fileSystem:
        break;
    }
    return message;
}

QString VideoImportError::logText() const
{
    // Only this kind's description follows the interface language; the other texts are fixed and
    // serve the log as they are.
    if (m_kind == Kind::componentUnavailable)
        return QStringLiteral("无法加载媒体组件：") + component.logText();
    return description();
}

std::variant<ValidatedVideoFile, VideoImportError> FilePickerVideoImportService::validateVideoFile(
    const QUrl &fileURL, const RecentProbes &probes)
{
    // A URL that is not a local file gives an empty path, which the next test refuses.
    const QString path = fileURL.toLocalFile();
    QFileInfo info(path);
    if (path.isEmpty() || !info.isReadable())
        return VideoImportError::fileNotAccessible(path);

    // QFileInfo caches what it has read; without the refresh, exists() could answer from before
    // the file vanished.
    info.refresh();
    if (!info.exists()) // vanished between the two reads
        return VideoImportError{VideoImportError::Kind::fileSystem, QStringLiteral("无法读取文件属性：") + path};
    // A pipe, a device or a folder: opening one may block for good, and it holds no movie.
    if (!info.isFile())
        return VideoImportError::fileNotAccessible(path + QStringLiteral("（不是普通文件）"));
    const qint64 size = info.size();
    if (size < kMinimumVideoFileSize)
        return VideoImportError::invalidVideoFormat();
    // Both limits are themselves allowed: 1024 bytes and exactly 2147483648 bytes pass, 1023 and
    // 2147483649 do not.
    if (size > kMaximumVideoFileSize)
        return VideoImportError::importFailed(QStringLiteral("文件过大（超过2GB限制）"));

    // Each failure says what is wrong with the file: it cannot be read as media, it has no
    // picture, or it is too short.
    const MediaProbe probe = probes.probeBlocking(path);
    // Tested before the probe's other fields: when the media component itself failed, they tell
    // nothing about the file, and it would be called damaged.
    if (!probe.componentFailure.isEmpty())
        return VideoImportError::componentUnavailable(probe.componentFailure);
    if (!probe.opened || !probe.readable)
        return VideoImportError::invalidVideoFormat();
    if (!probe.hasVideo)
        return VideoImportError::unsupportedFileType(QStringLiteral("文件不包含视频轨道"));
    // Written as a negation so that NaN is caught too: NaN > 0 is false, and NaN would also slip
    // past the minimum below, which is a plain less-than.
    if (!(probe.duration > 0)) // a length the file does not tell
        return VideoImportError::invalidVideoFormat();
    if (probe.duration < kMinimumVideoDuration)
        return VideoImportError::importFailed(QStringLiteral("视频时长过短（不足1秒）"));

    return ValidatedVideoFile{fileURL, videoTitleFromPath(path), probe.duration};
}

FileImporterService::FileImporterService(QObject *parent, TextLookup text)
    : QObject(parent)
    , m_text(std::move(text))
{
    // The filter's label follows the interface language, so a language change must make the bound
    // dialog read it again.
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this, [this](const QString &name) {
        if (name == languageDidChangeNotification)
            emit nameFiltersChanged();
    });
}

QString FileImporterService::title() const
{
    return m_text("fileimporter.title");
}

QString FileImporterService::message() const
{
    return m_text("fileimporter.message");
}

QStringList FileImporterService::nameFilters() const
{
    // Movies and MPEG-4 movies, by the extensions those files carry here.
    return {localizedString("fileimporter.filter_videos")
            + QStringLiteral(" (*.mp4 *.m4v *.mov *.qt *.avi *.mkv *.webm *.mpg *.mpeg *.wmv *.flv *.3gp *.ts *.mts "
                             "*.MP4 *.M4V *.MOV *.AVI *.MKV)")};
}

QFuture<FileImporterService::Picked> FileImporterService::presentFilePicker()
{
    // Builds a future that is already finished, so a refused caller gets its result the usual way
    // and m_pending, which may belong to an open dialog, is left alone.
    auto refuse = [](VideoImportError error) {
        QPromise<Picked> refused;
        refused.start();
        refused.addResult(Picked(std::move(error)));
        refused.finish();
        return refused.future();
    };
    if (m_pending) {
        warn(lcApp(), QStringLiteral("⚠️ [FileImporterService] 文件选择窗口已打开，忽略新的请求"));
        return refuse(VideoImportError::importFailed(QStringLiteral("已有一个文件选择窗口打开")));
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&FileImporterService::presentRequested))) {
        // Nothing can show the dialog: fail now instead of waiting forever.
        return refuse(VideoImportError::importFailed(m_text("error.import_failed")));
    }
    // The promise is in place and its future taken before any signal goes out. A handler may
    // answer while presentRequested is still being emitted; report then empties m_pending, and
    // asking it for the future afterwards would be too late.
    m_pending.emplace();
    m_pending->start();
    QFuture<Picked> future = m_pending->future();
    emit isPresentingChanged();
    emit presentRequested();
    return future;
}

void FileImporterService::choose(const QUrl &fileURL)
{
    // An empty choice still settles the request, as an error, so the waiting caller is answered.
    if (fileURL.isEmpty())
        report(VideoImportError::fileNotAccessible(m_text("error.file_not_accessible")));
    else
        report(fileURL);
}

void FileImporterService::cancel()
{
    report(VideoImportError::fileSelectionCancelled());
}

void FileImporterService::fail()
{
    report(VideoImportError::importFailed(m_text("error.import_failed")));
}

void FileImporterService::report(Picked result)
{
    if (!m_pending)
        return; // a late answer of a dialog that has already reported
    // Taken out before the answer: whoever waits may open the next dialog.
    QPromise<Picked> pending = std::move(*m_pending);
    // Moving the promise out leaves the optional engaged. Without the reset, isPresenting would
    // stay true and the next request would be refused.
    m_pending.reset();
    emit isPresentingChanged();
    pending.addResult(std::move(result));
    pending.finish();
}

VideoItem makeImportedVideo(const ValidatedVideoFile &file)
{
    VideoItem video;
    video.id = QUuid::createUuid();
    video.title = file.title;
    video.duration = file.duration;
    video.status = TranscriptionStatus::notStarted;
    video.fileURL = file.fileURL; // the file stays where the user keeps it
    video.audioExtractionStatus = AudioExtractionStatus::idle;
    // The clock is read twice, so the two times can differ slightly; do not rely on them being
    // equal in a new video.
    video.createdAt = QDateTime::currentDateTime();
    video.updatedAt = QDateTime::currentDateTime();
    return video;
}

QStringList FilePickerVideoImportService::defaultContentTypes()
{
    return {QStringLiteral("video/*"), QStringLiteral("video/mp4"), QStringLiteral("video/quicktime")};
}

FilePickerVideoImportService::FilePickerVideoImportService(FileImporterService *fileImporter,
                                                           const RecentProbes &probes,
                                                           QStringList supportedContentTypes)
    : m_fileImporter(fileImporter)
    , m_probes(std::make_unique<RecentProbes>(probes))
    , m_supportedContentTypes(std::move(supportedContentTypes))
{ }

// Defined here, where RecentProbes is complete: the header only declares it, and the unique_ptr
// needs the full type to delete it.
FilePickerVideoImportService::~FilePickerVideoImportService() = default;

QFuture<VideoImportService::Imported> FilePickerVideoImportService::importVideo()
{
    // The continuations are tied to the importer and capture no this, only copies. The importer
    // must not be null, since the dialog is requested through it.
    QObject *context = m_fileImporter;
    const auto check = [context, probes = *m_probes](const FileImporterService::Picked &picked) -> QFuture<Imported> {
        if (const auto *error = std::get_if<VideoImportError>(&picked))
            return QtFuture::makeReadyFuture<Imported>(*error);
        const QUrl fileURL = std::get<QUrl>(picked);
        // The URL and probes are captured by value because the check may still be running after
        // the wait for it has been given up.
        auto checked = runUnjoined([fileURL, probes] { return validateVideoFile(fileURL, probes); });
        return onResult(
            context, withinBound(checked, context, probes.answerBoundMs()),
            [fileURL](const std::optional<std::variant<ValidatedVideoFile, VideoImportError>> &checked) -> Imported {
                // An empty optional means the bound passed without an answer. It differs from a
                // check that finished and refused the file, whose own error is returned below.
                if (!checked) {
                    warn(lcApp(),
                         QStringLiteral("⚠️ [VideoImportService] 文件检查超时: ") + fileURL.toLocalFile());
                    return VideoImportError::fileNotAccessible(fileURL.toLocalFile());
                }
                if (const auto *error = std::get_if<VideoImportError>(&*checked))
                    return *error;
                return makeImportedVideo(std::get<ValidatedVideoFile>(*checked));
            });
    };
    // The check itself returns a future, so the chain yields a future inside a future; unwrap
    // flattens it to the one result the caller waits for.
    return onResult(context, m_fileImporter->presentFilePicker(), check).unwrap();
}

} // namespace kv
