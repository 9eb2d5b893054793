// Holds the live-run locks of the paths given until its standard input closes (or it is
// killed): another instance's run, as the clean-up sees it.
#include "media/WorkFileCleanup.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<kv::LiveWorkLock>> locks;
    bool held = true;
    for (int i = 1; i < argc; ++i) {
        locks.push_back(std::make_unique<kv::LiveWorkLock>(QString::fromLocal8Bit(argv[i])));
        held = held && locks.back()->isHeld();
    }
    std::puts(held ? "held" : "failed");
    std::fflush(stdout);
    while (std::getchar() != EOF) { }
    return 0;
}
