#pragma once

#include "media/TranscriptExportService.h"
#include "model/Transcript.h"

#include <QString>

#include <functional>

namespace kv {

// Writes a transcript where the user will find it, for the transcript panel's export, and
// gives the written file's path.
class TranscriptExporter
{
public:
    // One export's build and write, for any thread; it gives the written file's path.
    using Work = std::function<TranscriptExportResult()>;

    virtual ~TranscriptExporter() = default;
    // The work holds copies of all it needs, never the exporter: a write blocked in open() (a
    // folder of a network mount that went away) may return after the exporter is gone.
    virtual Work exportWork(const Transcript &transcript) const = 0;
};

// The window's export: plain text with timestamps into one folder (the user's Documents
// folder when `folder` is empty), made first when it is missing.
class DocumentsTranscriptExporter : public TranscriptExporter
{
public:
    explicit DocumentsTranscriptExporter(QString folder = {});

    Work exportWork(const Transcript &transcript) const override;

private:
    QString m_folder;
    TranscriptExportService m_service;
};

} // namespace kv
