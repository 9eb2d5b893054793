// The subtitle overlay's work per playback tick: 10 000 cues, a tick every 0.1 s of
// playback. First every tick is checked, with the event loop run between ticks as in
// playback: the cue the overlay finds must be the one a bare binary search over the start
// times finds (either one where two cues meet; the property changes of ticks inside one cue
// are counted). Then the ticks are timed in batches of 1000 (a single tick takes about as
// long as the timer's resolution), each batch taking turns with the bare binary search over
// the same times. Prints the time per tick of both; a tick whose cue differs ends the
// benchmark without figures and with a non-zero exit status.

#include "BenchFigures.h"

#include "views/main/SubtitleOverlayModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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
    const int cueCount = 10000;
    const int ticksPerBatch = 1000;
    const SubtitleData data = manyCues(cueCount);
    const double end = data.cues.last().endTime;
    const int ticks = int(end / 0.1);

    SubtitleOverlayModel model(std::make_unique<DefaultSubtitleService>(),
                               {[] { return SubtitleStyle::defaultStyle(); }, {}});
    model.setStepDelay(0);
    {
        kvbench::QuietLog quiet; // the overlay logs its inputs once
        model.setSubtitleData(data);
        model.setVisible(true);
        model.appear();
    }

    int changes = 0;
    for (auto signal : {&SubtitleOverlayModel::displayTextChanged, &SubtitleOverlayModel::opacityChanged,
                        &SubtitleOverlayModel::textScaleChanged, &SubtitleOverlayModel::styleChanged})
        QObject::connect(&model, signal, [&changes] { ++changes; });

    // The yardstick: the cue under `t` (its start and end included) by binary search over the
    // start times, nothing else.
    std::vector<double> starts;
    for (const SubtitleCue &cue : data.cues)
        starts.push_back(cue.startTime);
    const auto bareLookup = [&](double t) -> qsizetype {
        const auto it = std::upper_bound(starts.begin(), starts.end(), t);
        const qsizetype i = qsizetype(it - starts.begin()) - 1;
        return i >= 0 && t <= data.cues.at(i).endTime ? i : -1;
    };
    // Where two cues meet, either may be shown; elsewhere the overlay's cue must be the one
    // the binary search finds, and none where it finds none.
    const auto sameCue = [&](double t) {
        const qsizetype i = bareLookup(t);
        const std::optional<SubtitleCue> &shown = model.currentCue();
        if (i < 0)
            return !shown;
        return shown
            && (*shown == data.cues.at(i)
                || (i > 0 && *shown == data.cues.at(i - 1) && t == data.cues.at(i - 1).endTime));
    };

    // Every tick checked, the event loop run between ticks as in playback.
    int ticksWithinACue = 0;
    int changesWithinACue = 0;
    for (int tick = 0; tick < ticks; ++tick) {
        const double t = tick * 0.1;
        const std::optional<SubtitleCue> before = model.currentCue();
        const int changesBefore = changes;
        model.setCurrentTime(t);
        kvbench::check(sameCue(t), QStringLiteral("the overlay's cue at %1 s is not the binary search's").arg(t));
        if (before && model.currentCue() && *before == *model.currentCue()) {
            ++ticksWithinACue;
            changesWithinACue += changes - changesBefore;
        }
        // Lets the delayed steps run, as the event loop does between ticks.
        QCoreApplication::processEvents();
    }
    model.setCurrentTime(-1);
    QCoreApplication::processEvents();

    // Timed in batches of ticks, ours and the bare lookup in turn; the event loop runs
    // between batches, outside the timing.
    std::vector<double> nanos, bareNanos;
    volatile qsizetype found = 0;
    for (int first = 0, batch = 0; first + ticksPerBatch <= ticks; first += ticksPerBatch, ++batch) {
        const auto ours = [&] {
            QElapsedTimer timer;
            timer.start();
            for (int tick = first; tick < first + ticksPerBatch; ++tick)
                model.setCurrentTime(tick * 0.1);
            nanos.push_back(double(timer.nsecsElapsed()) / ticksPerBatch);
            const double last = (first + ticksPerBatch - 1) * 0.1;
            kvbench::check(sameCue(last),
                           QStringLiteral("the overlay's cue at %1 s is not the binary search's").arg(last));
            QCoreApplication::processEvents();
        };
        const auto bare = [&] {
            QElapsedTimer timer;
            timer.start();
            for (int tick = first; tick < first + ticksPerBatch; ++tick)
                found = found + bareLookup(tick * 0.1);
            bareNanos.push_back(double(timer.nsecsElapsed()) / ticksPerBatch);
        };
        kvbench::inTurn(batch, ours, bare);
    }
    kvbench::Report report;
    report.line(QStringLiteral("overlay tick, %1 cues, %2 ticks: every tick's cue equals the binary search's")
                    .arg(cueCount)
                    .arg(ticks));
    report.line(QStringLiteral("  ticks inside one cue: %1, property changes during them: %2")
                    .arg(ticksWithinACue)
                    .arg(changesWithinACue));
    report.line(QStringLiteral("time per tick, in batches of %1 ticks, each batch in turn with the bare lookup")
                    .arg(ticksPerBatch));
    report.row(QStringLiteral("overlay model setCurrentTime"), kvbench::figuresOf(nanos), "ns", 1);
    report.row(QStringLiteral("bare binary search over the cues"), kvbench::figuresOf(bareNanos), "ns", 1);
    report.ratioLine(QStringLiteral("ours / bare"), kvbench::figuresOf(nanos), kvbench::figuresOf(bareNanos));
    report.print();
    return 0;
}
