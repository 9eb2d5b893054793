#pragma once

#include "database/BaseRepository.h"
#include "database/SummaryRecord.h"

#include <QList>

namespace kv {

// What callers rely on of SummaryRepository; the one implementation follows.
class SummaryRepositoryProtocol
{
public:
    virtual ~SummaryRepositoryProtocol() = default;

    // The video's rows, oldest first; readers use the first.
    virtual RepositoryResult<QList<SummaryRecord>> fetchSummaries(const QUuid &videoID) = 0;
    // Stores the summary as the video's row of this type: updates that row in place
    // (keeping its id and creation time) or inserts a new one, in one write.
    virtual RepositoryResult<SummaryRecord> saveSummary(const Summary &summary, const QUuid &videoID,
                                                        SummaryType type = SummaryType::overview) = 0;
};

// A video's AI summary, one JSON document per "summaries" row.
class SummaryRepository : public BaseRepositoryImpl,
                          public RecordOperations<SummaryRepository, Summary, SummaryRecord>,
                          public SummaryRepositoryProtocol
{
public:
    using BaseRepositoryImpl::BaseRepositoryImpl;

    RepositoryResult<QList<SummaryRecord>> fetchSummaries(const QUuid &videoID) override;
    // The same read, with its lines, inside an access that is already open.
    static QList<SummaryRecord> readSummaries(Connection &c, const QUuid &videoID);
    RepositoryResult<SummaryRecord> saveSummary(const Summary &summary, const QUuid &videoID,
                                                SummaryType type = SummaryType::overview) override;
};
static_assert(CRUDRepository<SummaryRepository>);

} // namespace kv
