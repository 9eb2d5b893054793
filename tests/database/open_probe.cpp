// Opens the database on the user's data folder (XDG_DATA_HOME) as the start-up does, logging
// the failure's line as the application does, and counts projects.
#include "database/AppDatabase.h"
#include "database/RecordIO.h"
#include "model/Log.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    kv::installLogHandler(&kv::writeToStandardOutput);
    QCoreApplication app(argc, argv);
    kv::AppDatabase database;
    if (const auto opened = database.open(); !opened) {
        kv::warn(lcApp(), QStringLiteral("❌ 数据库初始化失败: ") + opened.error().description());
        return EXIT_FAILURE;
    }
    auto count = database.read([](kv::Connection &c) { return kv::rows::count(c, "SELECT COUNT(*) FROM projects"); });
    return count ? 0 : 2;
}
