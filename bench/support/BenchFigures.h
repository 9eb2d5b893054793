#pragma once

// Shared by the benchmarks: each figure is measured against its baseline in the same run,
// the two taking turns (the order flips every round, so neither always runs on a warm or a
// cold machine), and printed as the median with the min and max of its samples. Nothing is
// printed until every run has finished and every check of its work has passed: a run that
// did not finish, or did not do the work it was timed for, ends the benchmark with a message
// on standard error and a non-zero exit status instead of figures.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QString>
#include <QStringList>

#include "model/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace kvbench {

struct Figures
{
    double median = 0;
    double min = 0;
    double max = 0;
    int samples = 0;
};

inline Figures figuresOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back(), int(n)};
}

// "median 12.34 (min 11.00, max 15.20) ms, n=5"
inline QString describe(const Figures &f, const char *unit = "ms", int decimals = 2)
{
    return QStringLiteral("median %1 (min %2, max %3) %4, n=%5")
        .arg(f.median, 0, 'f', decimals)
        .arg(f.min, 0, 'f', decimals)
        .arg(f.max, 0, 'f', decimals)
        .arg(QString::fromLatin1(unit))
        .arg(f.samples);
}

// The benchmark's scratch folders, removed however it ends: exit() skips the destructors of
// the QTemporaryDirs that made them.
inline QStringList &scratchFolders()
{
    static QStringList folders;
    return folders;
}

// Removes `folder` and what it holds when the process exits, also through unfinished().
inline void removeAtExit(const QString &folder)
{
    if (scratchFolders().isEmpty())
        std::atexit([] {
            for (const QString &path : std::as_const(scratchFolders()))
                QDir(path).removeRecursively();
        });
    scratchFolders().append(folder);
}

[[noreturn]] inline void unfinished(const QString &what)
{
    std::fprintf(stderr, "unfinished: %s; no figures printed\n", qPrintable(what));
    std::fflush(stderr);
    std::exit(1);
}

// Ends the benchmark without figures unless `done`: a figure of work that was not done
// would mislead.
inline void check(bool done, const QString &what)
{
    if (!done)
        unfinished(QStringLiteral("check failed: ") + what);
}

// One measured thing: `run` does it once and returns its sample (usually milliseconds), or
// nothing when it did not finish.
struct Series
{
    Series(QString name, std::function<std::optional<double>()> run)
        : name(std::move(name))
        , run(std::move(run))
    { }

    QString name;
    std::function<std::optional<double>()> run;
    std::vector<double> samples;
    // Why the last run did not finish, when it can say; printed with the run's name.
    QString failure;

    Figures figures() const { return figuresOf(samples); }
};

// Runs every series once per round, in order on even rounds and in reverse on odd rounds.
inline void interleave(int rounds, const std::vector<Series *> &series)
{
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < series.size(); ++k) {
            Series *s = series[round % 2 == 0 ? k : series.size() - 1 - k];
            const std::optional<double> sample = s->run();
            if (!sample)
                unfinished(s->name + QStringLiteral(", round %1").arg(round + 1)
                           + (s->failure.isEmpty() ? QString() : QStringLiteral(": ") + s->failure));
            s->samples.push_back(*sample);
        }
    }
}

// Runs `a` and `b` once each: `a` first in even rounds, `b` first in odd ones.
inline void inTurn(int round, const std::function<void()> &a, const std::function<void()> &b)
{
    (round % 2 == 0 ? a : b)();
    (round % 2 == 0 ? b : a)();
}

// Milliseconds `work` takes.
inline double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The result of `future`, processing events meanwhile, however long it takes: a benchmark
// waits for the end of what it measures rather than reporting part of it. The wait sleeps in
// an event loop: `processEvents` with a time limit never sleeps, and a loop of it spins on a
// core that the measured work needs.
template <typename T> T waitForResult(QFuture<T> future)
{
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // A future that ends after this check still posts the watcher's finished event.
    if (!future.isFinished())
        loop.exec();
    return future.result();
}

// How many times the baseline's median ours takes, as "1.23x": every benchmark puts ours
// over the baseline, so a figure above 1 always means ours is slower.
inline QString ratio(const Figures &ours, const Figures &baseline)
{
    return QStringLiteral("%1x").arg(baseline.median > 0 ? ours.median / baseline.median : 0.0, 0, 'f', 2);
}

inline QString rowText(const QString &label, const Figures &f, const char *unit = "ms", int decimals = 2)
{
    return QStringLiteral("  %1 %2").arg(label, -50).arg(describe(f, unit, decimals));
}

// What a benchmark prints, held back until its runs are over and checked, then printed at
// once: a benchmark that fails part-way prints no figure at all.
class Report
{
public:
    void line(const QString &text) { m_lines.append(text); }
    // One row: "  label   median ... "
    void row(const QString &label, const Figures &f, const char *unit = "ms", int decimals = 2)
    {
        m_lines.append(rowText(label, f, unit, decimals));
    }
    // "  ours / baseline: 1.23x" under a pair of rows.
    void ratioLine(const QString &label, const Figures &ours, const Figures &baseline)
    {
        m_lines.append(QStringLiteral("  %1: %2").arg(label, ratio(ours, baseline)));
    }
    void print() const
    {
        for (const QString &text : m_lines)
            std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
    }

private:
    QStringList m_lines;
};

// Drops the application's log lines while it lives (after making them printable, as the
// application's handler does): the services log every step, and those lines would bury the
// figures. Qt's own messages still reach standard error.
class QuietLog
{
public:
    QuietLog()
    {
        if (s_depth++ == 0)
            s_previous = qInstallMessageHandler(&drop);
    }
    ~QuietLog()
    {
        if (--s_depth == 0)
            qInstallMessageHandler(s_previous);
    }
    QuietLog(const QuietLog &) = delete;
    QuietLog &operator=(const QuietLog &) = delete;

private:
    static void drop(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtFatalMsg && kv::isEventLogCategory(context.category)) {
            static_cast<void>(kv::printableLogLine(message).toUtf8());
            return;
        }
        s_previous(type, context, message);
    }
    static inline int s_depth = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace kvbench
