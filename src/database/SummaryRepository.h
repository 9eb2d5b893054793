#pragma once

#include "database/BaseRepository.h"
#include "database/SummaryRecord.h"

#include <QList>

namespace kv {

// A video's AI summary, one JSON document per "summaries" row.
class SummaryRepository : public BaseRepositoryImpl
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    // The video's rows, oldest first; readers use the first.
    RepositoryResult<QList<SummaryRecord>> fetchSummaries(const QUuid &videoID);
    // Stores the summary as the video's row of this type: updates that row in place
    // (keeping its id and creation time) or inserts a new one, in one write.
    RepositoryResult<SummaryRecord> saveSummary(const Summary &summary, const QUuid &videoID,
                                                SummaryType type = SummaryType::overview);
};

} // namespace kv
