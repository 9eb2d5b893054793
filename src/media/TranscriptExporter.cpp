#include "media/TranscriptExporter.h"

#include <QDir>
#include <QStandardPaths>

namespace kv {

DocumentsTranscriptExporter::DocumentsTranscriptExporter(QString folder)
    : m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                : std::move(folder))
    , m_service(m_folder)
{ }

TranscriptExportResult DocumentsTranscriptExporter::exportTranscript(const Transcript &transcript)
{
    // A new account may have no Documents folder yet; the export goes there all the same.
    QDir().mkpath(m_folder);
    return m_service.exportTranscript(transcript, TranscriptExportFormat::txt, true);
}

} // namespace kv
