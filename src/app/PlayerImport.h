#pragma once

#include "app/VideoImport.h"
#include "model/VideoItem.h"

#include <QFuture>
#include <QObject>
#include <memory>
#include <optional>

namespace kv {

// The player's import action: the open dialog and the checks of the chosen file, and why the
// last import brought no video.
class PlayerImport : public QObject
{
    Q_OBJECT

public:
    explicit PlayerImport(std::unique_ptr<VideoImportService> importService, QObject *parent = nullptr);

    VideoImportService &importService() const { return *m_importService; }
    FileImporterService *fileImporter() const { return m_importService->fileImporter(); }
    // An import is under way (its dialog is open, or the chosen file is being checked).
    bool isImporting() const { return m_importing; }
    QString importError() const { return m_importError; }
    void clearImportError() { setImportError(QString()); }

    // See PlayerViewModel.
    QFuture<std::optional<VideoItem>> importVideo();

signals:
    void importingChanged();
    void importErrorChanged();

private:
    void setImporting(bool importing);
    void setImportError(const QString &error);

    std::unique_ptr<VideoImportService> m_importService;
    QString m_importError;
    bool m_importing = false;
};

} // namespace kv
