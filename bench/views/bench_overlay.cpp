// The subtitle overlay's work per playback tick: 10 000 cues, a tick every 0.1 s of
// playback, each tick taking turns with a bare binary search for the cue at that time.
// Prints the time per tick of both and how many property changes the ticks caused while
// the cue on screen stayed the same.

#include "BenchFigures.h"

#include "main/SubtitleOverlayModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <vector>

using namespace kv;

namespace {

SubtitleData manyCues(int count)
{
    SubtitleData data;
    data.videoId = QUuid::createUuid();
    data.cues.reserve(count);
    // 3 s cues with a 0.5 s gap after every fourth one.
    double t = 0;
    for (int i = 0; i < count; ++i) {
        data.cues.append({QUuid::createUuid(), t, t + 3, QStringLiteral("cue %1").arg(i), std::nullopt});
        t += (i % 4 == 3) ? 3.5 : 3;
    }
    return data;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int cueCount = 10000;
    const SubtitleData data = manyCues(cueCount);
    const double end = data.cues.last().endTime;

    SubtitleOverlayModel model;
    model.setStyleLoader([] { return SubtitleStyle::defaultStyle(); });
    model.setStepDelay(0);
    model.setSubtitleData(data);
    model.setVisible(true);
    model.appear();

    int changes = 0;
    for (auto signal : {&SubtitleOverlayModel::displayTextChanged, &SubtitleOverlayModel::opacityChanged,
                        &SubtitleOverlayModel::textScaleChanged, &SubtitleOverlayModel::styleChanged})
        QObject::connect(&model, signal, [&changes] { ++changes; });

    // The yardstick: the cue under `t` by binary search over the start times, nothing else.
    std::vector<double> starts;
    for (const SubtitleCue &cue : data.cues)
        starts.push_back(cue.startTime);
    volatile qsizetype found = 0;
    const auto bareLookup = [&](double t) {
        const auto it = std::upper_bound(starts.begin(), starts.end(), t);
        const qsizetype i = qsizetype(it - starts.begin()) - 1;
        found = i >= 0 && t < data.cues.at(i).endTime ? i : -1;
    };

    std::vector<double> nanos, bareNanos;
    int ticksWithinACue = 0;
    int changesWithinACue = 0;
    std::optional<SubtitleCue> before;
    bool oursFirst = true;
    for (double t = 0; t < end; t += 0.1, oursFirst = !oursFirst) {
        const auto bare = [&] {
            QElapsedTimer timer;
            timer.start();
            bareLookup(t);
            bareNanos.push_back(double(timer.nsecsElapsed()));
        };
        if (!oursFirst)
            bare();
        before = model.currentCue();
        const int changesBefore = changes;
        QElapsedTimer timer;
        timer.start();
        model.setCurrentTime(t);
        nanos.push_back(double(timer.nsecsElapsed()));
        if (oursFirst)
            bare();
        if (before && model.currentCue() && *before == *model.currentCue()) {
            ++ticksWithinACue;
            changesWithinACue += changes - changesBefore;
        }
        // Lets the delayed steps run, as the event loop does between ticks.
        QCoreApplication::processEvents();
    }
    const auto micro = [](std::vector<double> ns) {
        for (double &v : ns)
            v /= 1000;
        return ns;
    };
    const auto p99 = [](std::vector<double> ns) {
        std::sort(ns.begin(), ns.end());
        return ns[size_t(0.99 * double(ns.size() - 1))] / 1000.0;
    };
    out << "overlay tick, " << cueCount << " cues, " << nanos.size() << " ticks, each in turn with the bare lookup\n";
    out.flush();
    kvbench::printRow(QStringLiteral("overlay model setCurrentTime"), kvbench::figuresOf(micro(nanos)), "us", 3);
    std::printf("    p99 %.3f us\n", p99(nanos));
    kvbench::printRow(QStringLiteral("bare binary search over the cues"), kvbench::figuresOf(micro(bareNanos)), "us",
                      3);
    std::printf("    p99 %.3f us\n", p99(bareNanos));
    std::fflush(stdout);
    out << "  ticks inside one cue: " << ticksWithinACue << ", property changes during them: " << changesWithinACue
        << "\n";
    return 0;
}
