#pragma once

#include "media/TranscriptExporter.h"

#include <optional>

namespace kvtest {

// An exporter that writes nothing: it keeps the last transcript it was given and answers
// with `path`, or with `failure` when one is set, as they stood when the export was asked.
struct RecordingExporter : kv::TranscriptExporter
{
    QString path = QStringLiteral("/docs/transcript.txt");
    std::optional<kv::TranscriptExportError> failure;
    mutable std::optional<kv::Transcript> exported;
    mutable int calls = 0;

    Work exportWork(const kv::Transcript &transcript) const override
    {
        ++calls;
        exported = transcript;
        return [path = path, failure = failure]() -> kv::TranscriptExportResult {
            if (failure)
                return *failure;
            return path;
        };
    }
};

} // namespace kvtest
