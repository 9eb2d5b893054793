// Opens the shared database on the user's data folder (XDG_DATA_HOME) and counts projects.
#include "database/AppDatabase.h"
#include "database/RecordIO.h"
#include "model/Log.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    kv::installLogHandler();
    QCoreApplication app(argc, argv);
    auto count = kv::AppDatabase::shared().read(
        [](kv::Connection &c) { return kv::rows::count(c, "SELECT COUNT(*) FROM projects"); });
    return count ? 0 : 2;
}
