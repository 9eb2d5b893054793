// Logs through the application's handler what the test passes: each argument is "info:",
// "warn:" or "qt:" (a message of Qt's own) followed by the text, so that the test sees
// exactly what reaches standard output and standard error. "block-begin" and "block-end"
// open and close an EventLineBlock, "thread:" logs the rest of the argument from another
// thread, and "repeat:N:" logs the rest N times. "detached:" logs the rest over and over from
// a thread nobody joins, which is still logging when the process exits; "close" closes the
// log. With "--writes" first, every hand-over to the writer is preceded by a line "@@write",
// so the test sees which lines went together.
#include "model/Log.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

void writeMarked(const QByteArray &lines)
{
    std::fputs("@@write\n", stdout);
    kv::writeToStandardOutput(lines);
}

void print(const QString &argument)
{
    const QString text = argument.section(u':', 1);
    if (argument.startsWith(QLatin1String("info:")))
        kv::log(lcMedia(), text);
    else if (argument.startsWith(QLatin1String("warn:")))
        kv::warn(lcAssistant(), text);
    else if (argument.startsWith(QLatin1String("thread:")))
        std::thread([text] { print(text); }).join();
    else if (argument.startsWith(QLatin1String("detached:"))) {
        std::atomic<bool> started{false};
        std::thread([text, &started] {
            started = true;
            for (;;)
                print(text);
        }).detach();
        while (!started)
            std::this_thread::yield();
    } else if (argument == QLatin1String("close"))
        kv::closeLog();
    else if (argument.startsWith(QLatin1String("repeat:")))
        for (int i = 0, n = text.section(u':', 0, 0).toInt(); i < n; ++i)
            print(text.section(u':', 1));
    else
        qWarning().noquote() << text;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool marked = argc > 1 && qstrcmp(argv[1], "--writes") == 0;
    kv::installLogHandler(marked ? &writeMarked : &kv::writeToStandardOutput);
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<kv::EventLineBlock>> blocks;
    for (const QString &argument : app.arguments().mid(marked ? 2 : 1)) {
        if (argument == QLatin1String("block-begin"))
            blocks.push_back(std::make_unique<kv::EventLineBlock>());
        else if (argument == QLatin1String("block-end"))
            blocks.pop_back();
        else
            print(argument);
    }
    return 0;
}
