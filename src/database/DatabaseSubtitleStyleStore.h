#pragma once

#include "database/AppDatabase.h"
#include "model/SubtitleStyleStore.h"

namespace kv {

// The global style as the "global_subtitle_style" row of `database`, saved on the
// database's own queue. Each save makes its own repository there, so a save still queued
// when the store goes away stays valid while the database lives.
class DatabaseSubtitleStyleStore : public SubtitleStyleStore
{
public:
    explicit DatabaseSubtitleStyleStore(AppDatabase &database, QObject *parent = nullptr);

    SubtitleStyle load() override;
    QFuture<std::optional<QString>> saveInOrder(const SubtitleStyle &style) override;

private:
    AppDatabase &m_database;
};

} // namespace kv
