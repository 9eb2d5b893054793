// The subtitle overlay's work per playback tick: 10 000 cues, a tick every 0.1 s of
// playback. Prints the time per tick and how many property changes the ticks caused
// while the cue on screen stayed the same.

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

    std::vector<double> nanos;
    int ticksWithinACue = 0;
    int changesWithinACue = 0;
    std::optional<SubtitleCue> before;
    for (double t = 0; t < end; t += 0.1) {
        before = model.currentCue();
        const int changesBefore = changes;
        QElapsedTimer timer;
        timer.start();
        model.setCurrentTime(t);
        nanos.push_back(double(timer.nsecsElapsed()));
        if (before && model.currentCue() && *before == *model.currentCue()) {
            ++ticksWithinACue;
            changesWithinACue += changes - changesBefore;
        }
        // Lets the delayed steps run, as the event loop does between ticks.
        QCoreApplication::processEvents();
    }
    std::sort(nanos.begin(), nanos.end());
    const auto at = [&nanos](double q) { return nanos[size_t(q * double(nanos.size() - 1))] / 1000.0; };
    out << "overlay tick, " << cueCount << " cues, " << nanos.size() << " ticks\n";
    out << "  median " << at(0.5) << " us, p99 " << at(0.99) << " us, max " << at(1.0) << " us\n";
    out << "  ticks inside one cue: " << ticksWithinACue << ", property changes during them: " << changesWithinACue
        << "\n";
    return 0;
}
