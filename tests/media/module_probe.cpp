// Says what each user of the FFmpeg module gets for one file, one line each, in the interface
// language named first ("en" or "zh-Hans"). Placed by the test beside whatever module layout
// it checks, since the module is looked for relative to the executable only.
//
//   module_probe LANGUAGE FILE
//   probe: ok <seconds>          | probe: unread <why the module could not be loaded>
//   player: ok                   | player: <the player's error>
//   import: ok                   | import: <the import's error>
//   transcription: ok            | transcription: <the extraction's error>
#include "app/AVPlayerVideoService.h"
#include "app/LocalizationService.h"
#include "app/RecentProbes.h"
#include "app/VideoImport.h"
#include "media/AVAudioExtractionService.h"
#include "media/MediaProbe.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

template <typename T> bool settled(const QFuture<T> &future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 60000) && future.resultCount() == 1;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    kv::LocalizationService language;
    language.setCurrentLanguageRaw(args.at(1));
    const QString file = args.at(2);
    const QUrl url = QUrl::fromLocalFile(file);

    const kv::MediaProbe probe = kv::probeMedia(file);
    say(probe.componentFailure.isEmpty() ? QStringLiteral("probe: ok %1").arg(probe.duration, 0, 'f', 1)
                                         : QStringLiteral("probe: unread ") + probe.componentFailure.logText());

    kv::AVPlayerVideoService player;
    const QFuture<kv::PlayerResult> load = player.loadVideo(url);
    if (!settled(load))
        return 1;
    say(QStringLiteral("player: ") + (load.result() ? load.result()->description() : QStringLiteral("ok")));
    player.cleanup();

    const auto checked = kv::FilePickerVideoImportService::validateVideoFile(url, kv::RecentProbes());
    const auto *refused = std::get_if<kv::VideoImportError>(&checked);
    say(QStringLiteral("import: ") + (refused ? refused->description() : QStringLiteral("ok")));

    QTemporaryDir work;
    kv::AVAudioExtractionService extraction(work.path());
    const QFuture<kv::AudioExtractionResult> extracted = extraction.extractAudio(file, nullptr, {});
    if (!settled(extracted))
        return 1;
    const kv::AudioExtractionResult result = extracted.result();
    say(QStringLiteral("transcription: ") + (result.ok() ? QStringLiteral("ok") : result.error().description()));
    return 0;
}
