// Loads the video named on its command line with the application's player service and says
// how the load ended: "load: ok", "component: <why the media component is missing>" or
// "load: <why not>". Placed by the test where it checks what
// the playback module beside it (or its absence) gives, since the module is looked for
// relative to the executable.
#include "app/AVPlayerVideoService.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    kv::AVPlayerVideoService service;
    const QFuture<kv::PlayerResult> load = service.loadVideo(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    if (!QTest::qWaitFor([&load] { return load.isFinished(); }, 120000) || load.resultCount() != 1)
        return 2;
    const kv::PlayerResult result = load.result();
    QString line = QStringLiteral("load: ok");
    if (result && result->kind() == kv::VideoPlayerError::Kind::componentUnavailable)
        line = QStringLiteral("component: ") + result->component.logText();
    else if (result)
        line = QStringLiteral("load: ") + result->description();
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    return 0;
}
