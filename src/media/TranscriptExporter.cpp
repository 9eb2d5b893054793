#include "media/TranscriptExporter.h"

#include <QDir>
#include <QStandardPaths>

namespace kv {

DocumentsTranscriptExporter::DocumentsTranscriptExporter(QString folder)
    : m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                : std::move(folder))
    , m_service(m_folder)
{ }

TranscriptExporter::Work DocumentsTranscriptExporter::exportWork(const Transcript &transcript) const
{
    return [folder = m_folder, service = m_service, transcript] {
        // A new account may have no Documents folder yet; the export goes there all the same.
        QDir().mkpath(folder);
        return service.exportTranscript(transcript, TranscriptExportFormat::txt, true);
    };
}

} // namespace kv
