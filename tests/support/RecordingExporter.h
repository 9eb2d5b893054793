#pragma once

#include "media/TranscriptExporter.h"

#include <optional>

namespace kvtest {

// An exporter that writes nothing: it keeps the last transcript it was given and answers
// with `path`, or with `failure` when one is set.
struct RecordingExporter : kv::TranscriptExporter
{
    QString path = QStringLiteral("/docs/transcript.txt");
    std::optional<kv::TranscriptExportError> failure;
    std::optional<kv::Transcript> exported;
    int calls = 0;

    kv::TranscriptExportResult exportTranscript(const kv::Transcript &transcript) override
    {
        ++calls;
        exported = transcript;
        if (failure)
            return *failure;
        return path;
    }
};

} // namespace kvtest
