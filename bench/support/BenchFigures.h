#pragma once

// Shared by the benchmarks: each figure is measured against its baseline in the same run,
// the two taking turns (the order flips every round, so neither always runs on a warm or a
// cold machine), and printed as the median with the min and max of its samples. A sample
// that did not finish ends the benchmark with a message instead of becoming a figure.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QString>

#include <unistd.h>
#include <fcntl.h>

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

[[noreturn]] inline void unfinished(const QString &what)
{
    std::fprintf(stderr, "unfinished: %s; no figures printed\n", qPrintable(what));
    std::fflush(stdout);
    std::exit(1);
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
                unfinished(s->name + QStringLiteral(", round %1").arg(round + 1));
            s->samples.push_back(*sample);
        }
    }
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
// waits for the end of what it measures rather than reporting part of it.
template <typename T> T waitForResult(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return future.result();
}

// How many times the baseline's median ours takes, as "1.23x".
inline QString ratio(const Figures &ours, const Figures &baseline)
{
    return QStringLiteral("%1x").arg(baseline.median > 0 ? ours.median / baseline.median : 0.0, 0, 'f', 2);
}

// One printed row: "  label   median ... "
inline void printRow(const QString &label, const Figures &f, const char *unit = "ms", int decimals = 2)
{
    std::printf("  %-50s %s\n", qPrintable(label), qPrintable(describe(f, unit, decimals)));
}

// Sends standard output to /dev/null while it lives: the services log every step, and those
// lines would bury the figures.
class QuietStdout
{
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }
    QuietStdout(const QuietStdout &) = delete;
    QuietStdout &operator=(const QuietStdout &) = delete;

private:
    int m_saved = -1;
};

} // namespace kvbench
