#pragma once

#include "media/TranscriptExportService.h"
#include "model/Transcript.h"

#include <QString>

namespace kv {

// Writes a transcript where the user will find it, for the transcript panel's export, and
// gives the written file's path.
class TranscriptExporter
{
public:
    virtual ~TranscriptExporter() = default;
    virtual TranscriptExportResult exportTranscript(const Transcript &transcript) = 0;
};

// The window's export: plain text with timestamps into one folder (the user's Documents
// folder when `folder` is empty), made first when it is missing.
class DocumentsTranscriptExporter : public TranscriptExporter
{
public:
    explicit DocumentsTranscriptExporter(QString folder = {});

    TranscriptExportResult exportTranscript(const Transcript &transcript) override;

private:
    QString m_folder;
    TranscriptExportService m_service;
};

} // namespace kv
