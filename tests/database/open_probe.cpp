// Opens the shared database on the user's data folder (XDG_DATA_HOME) as the start-up does,
// printing the failure's line on standard error, and counts projects.
#include "database/AppDatabase.h"
#include "database/RecordIO.h"
#include "model/Log.h"
#include "StdoutEvents.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    kv::installLogHandler(&kvtest::writeEventLine);
    QCoreApplication app(argc, argv);
    if (const auto opened = kv::AppDatabase::shared().open(); !opened) {
        std::fprintf(stderr, "❌ 数据库初始化失败: %s\n", opened.error().description().toUtf8().constData());
        return EXIT_FAILURE;
    }
    auto count = kv::AppDatabase::shared().read(
        [](kv::Connection &c) { return kv::rows::count(c, "SELECT COUNT(*) FROM projects"); });
    return count ? 0 : 2;
}
