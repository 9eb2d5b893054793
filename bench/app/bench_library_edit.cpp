// The video list after an edit of one video (its progress moved on), in a project of N videos:
// ours brings only that row in line (syncRow); the baseline reads every row from the
// library again and compares it (refresh), as each edit did before. Each sample is 200 edits
// of rows spread over the list; each run is checked to have shown every edit and to have
// announced one changed row per edit, nothing else.
//
//   kelvarion_bench_library_edit [ROUNDS=10 [VIDEOS=1000,5000]]
// Prints figures only.

#include "BenchFigures.h"
#include "app/LibraryListModels.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <cstdlib>

using namespace kv;

namespace {

QList<VideoItem> library(int count)
{
    QList<VideoItem> videos;
    for (int i = 0; i < count; ++i) {
        VideoItem video;
        video.id = QUuid::createUuid();
        video.title = QStringLiteral("video %1").arg(i);
        video.duration = 60.0 + i;
        video.createdAt = video.updatedAt = QDateTime::currentDateTime();
        videos << video;
    }
    return videos;
}

constexpr int editsPerSample = 200;

// Moves the progress of 200 videos spread over the list and updates the list after each,
// either through the one row or by reading everything again. The time of the updates only.
std::optional<double> edits(QList<VideoItem> &videos, VideoListModel &model, bool oneRow, int round)
{
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy other(&model, &QAbstractItemModel::rowsInserted);
    const int progressRole = model.roleNames().key("progress");
    double ms = 0;
    for (int k = 0; k < editsPerSample; ++k) {
        const int at = int((qint64(k) * 7919 + round) % videos.size());
        videos[at].progress = double(round * editsPerSample + k + 1) / 1e6;
        const VideoRow row = videoRow(videos.at(at));
        ms += kvbench::timeMs([&] {
            if (oneRow)
                model.syncRow(row.videoId, row, at);
            else
                model.refresh();
        });
        if (model.data(model.index(at), progressRole).toDouble() != row.progress)
            return std::nullopt;
    }
    if (changed.count() != editsPerSample || !other.isEmpty())
        return std::nullopt;
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QList<int> sizes{1000, 5000};
    if (argc > 2) {
        sizes.clear();
        for (const QString &size : QString::fromLatin1(argv[2]).split(u','))
            sizes << std::max(1, size.toInt());
    }

    kvbench::Report report;
    report.line(QStringLiteral("%1 rounds, ours and the baseline in turn; %2 edits of one video per sample, the list's "
                               "update only")
                    .arg(rounds)
                    .arg(editsPerSample));
    for (int size : sizes) {
        // Each list over its own copy of the library, edited alike.
        QList<VideoItem> oursVideos = library(size);
        QList<VideoItem> baselineVideos = oursVideos;
        VideoListModel ours([&] { return toRows(oursVideos, &videoRow); });
        VideoListModel baseline([&] { return toRows(baselineVideos, &videoRow); });
        ours.refresh();
        baseline.refresh();
        int oursRound = 0, baselineRound = 0;
        kvbench::Series one{QStringLiteral("one row (syncRow)"),
                            [&] { return edits(oursVideos, ours, true, oursRound++); }};
        kvbench::Series all{QStringLiteral("every row read again (refresh)"),
                            [&] { return edits(baselineVideos, baseline, false, baselineRound++); }};
        kvbench::interleave(rounds, {&one, &all});
        kvbench::check(ours.rows() == baseline.rows() && ours.rows() == toRows(oursVideos, &videoRow),
                       QStringLiteral("the two lists differ from their library"));
        report.line(QStringLiteral("%1 videos").arg(size));
        report.row(one.name, one.figures(), "ms", 3);
        report.row(all.name, all.figures(), "ms", 3);
        report.ratioLine(QStringLiteral("one row / every row"), one.figures(), all.figures());
    }
    report.print();
    return 0;
}
