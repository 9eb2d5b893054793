/*
 * Runs a video import and publishes its progress and error through change signals. importVideo()
 * marks the import as running, clears the last error and hands the service's result to a
 * continuation, which updates that state before it answers. The answer lives in a shared
 * ImportAnswer, so a dropped continuation still finishes the caller's future.
 */
#include "app/PlayerImport.h"

#include "app/Assign.h"
#include "model/Deliver.h"
#include "model/Log.h"

#include <QPromise>

namespace kv {

namespace {

// Answers "no video" unless an answer was given: the import's continuation is dropped, and
// this with it, when the importer or the dialog goes away first.
struct ImportAnswer
{
    QPromise<std::optional<VideoItem>> promise;
    bool answered = false;
    void give(std::optional<VideoItem> video)
    {
        // Set first, so the destructor does not answer a second time.
        answered = true;
        promise.addResult(std::move(video));
        promise.finish();
    }
    ~ImportAnswer()
    {
        if (!answered)
            give(std::nullopt);
    }
};

} // namespace

PlayerImport::PlayerImport(std::unique_ptr<VideoImportService> importService, QObject *parent)
    : QObject(parent)
    , m_importService(std::move(importService))
{ }

void PlayerImport::setImporting(bool importing)
{
    if (assign(m_importing, importing))
        emit importingChanged();
}

void PlayerImport::setImportError(const QString &error)
{
    if (assign(m_importError, error))
        emit importErrorChanged();
}

QFuture<std::optional<VideoItem>> PlayerImport::importVideo()
{
    setImporting(true);
    setImportError(QString());
    auto answer = std::make_shared<ImportAnswer>();
    answer->promise.start();
    QFuture<std::optional<VideoItem>> future = answer->promise.future();
    onResult(this, m_importService->importVideo(), [this, answer](const VideoImportService::Imported &result) {
        if (!result) {
            const VideoImportError &error = result.error();
            // Said with the import, a cancel too ("用户取消了文件选择").
            if (error.kind() == VideoImportError::Kind::fileSelectionCancelled)
                log(lcApp(), QStringLiteral("ℹ️ [PlayerViewModel] ") + error.logText());
            else
                warn(lcApp(), QStringLiteral("❌ [PlayerViewModel] ") + error.logText());
            // Stored before importing ends, so a slot on importingChanged can already read why no
            // video came.
            setImportError(error.description());
            setImporting(false);
            return answer->give(std::nullopt);
        }
        // Cleared before the answer, so whoever waits on the future finds isImporting() already
        // false.
        setImporting(false);
        answer->give(result.value());
    });
    return future;
}

} // namespace kv
