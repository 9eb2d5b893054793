/*
 * Backs the subtitle style store with a database by forwarding loads and saves to
 * GlobalSubtitleStyle.
 */
#include "database/DatabaseSubtitleStyleStore.h"

#include "database/SubtitleRepository.h"

namespace kv {

// Only a reference to `database` is kept, so it must outlive this store.
DatabaseSubtitleStyleStore::DatabaseSubtitleStyleStore(AppDatabase &database, QObject *parent)
    : SubtitleStyleStore(parent)
    , m_database(database)
{ }

SubtitleStyle DatabaseSubtitleStyleStore::load()
{
    return GlobalSubtitleStyle::loadFromDatabase(m_database);
}

QFuture<std::optional<QString>> DatabaseSubtitleStyleStore::saveInOrder(const SubtitleStyle &style)
{
    return GlobalSubtitleStyle::saveInOrder(style, m_database);
}

} // namespace kv
