#pragma once

#include "database/AppDatabase.h"

namespace kv {

// Root of every repository: holds the database all its reads and writes go through.
// Repositories add no locking and no state of their own.
class BaseRepositoryImpl
{
public:
    explicit BaseRepositoryImpl(AppDatabase &database) : m_database(&database) {}
    AppDatabase &database() const { return *m_database; }

private:
    AppDatabase *m_database;
};

} // namespace kv
