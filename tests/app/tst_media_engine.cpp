#include "TestSupport.h"

#include "app/AVPlayerVideoService.h"
#include "app/MediaEngine.h"
#include "app/RecentProbes.h"

#include <QPromise>
#include <QSignalSpy>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

using namespace kv;

namespace {

// Whether GStreamer is in the process and has started, asked without loading it.
bool gstreamerStarted()
{
    void *library = dlopen("libgstreamer-1.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return false;
    const auto initialized = reinterpret_cast<int (*)()>(dlsym(library, "gst_is_initialized"));
    const bool started = initialized && initialized();
    dlclose(library);
    return started;
}

QString loadResult(const QFuture<PlayerResult> &load)
{
    if (!kv::test::finishes(load, 60000))
        return QStringLiteral("(the load did not end)");
    if (load.isCanceled())
        return QStringLiteral("(the load was cancelled)");
    return load.result() ? load.result()->description() : QString();
}

} // namespace

// The media engine (GStreamer) is process-wide: these cases run in this order, in a process of
// their own, the engine held until the second one lets it start.
class TestMediaEngine : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_video;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A registry of the test's own that does not exist yet: the engine's start scans every
        // plugin, as on the first start after an installation.
        qputenv("GST_REGISTRY", m_dir.filePath(QStringLiteral("registry.bin")).toLocal8Bit());
        m_video = test::makeMedia(m_dir.path(), QStringLiteral("lecture.mp4"), {.seconds = 2.0});
        QVERIFY(!m_video.isEmpty());
    }

    // While the engine waits for its owner (the window's first frame), nothing of it is
    // loaded, and a file the player cannot take is refused at once.
    void refusalsDoNotWaitForTheEngine()
    {
        QPromise<void> drawn;
        drawn.start();
        AVPlayerVideoService service(RecentProbes(), drawn.future());
        QVERIFY(!service.engineReady());
        QCOMPARE(loadResult(service.loadVideo(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.mp4"))))),
                 QStringLiteral("播放失败：无效的视频文件路径"));
        QVERIFY(!service.player());
        QVERIFY(!service.engineReady());
        QVERIFY(!gstreamerStarted());
    }

    // A video chosen before the engine has started is opened once it has: the player is made
    // only then, and the load ends as any other. The start (its plugin scan here) runs below
    // the priority of the thread that asked for it, so it takes no core from the window.
    void aLoadWaitsForTheEngine()
    {
        RecentProbes probes;
        QPromise<void> drawn;
        drawn.start();
        AVPlayerVideoService service(probes, drawn.future());
        QSignalSpy ready(&service, &VideoPlayerService::engineReadyChanged);
        const QFuture<PlayerResult> load = service.loadVideo(QUrl::fromLocalFile(m_video));
        // The file has been read; the load still waits for the engine.
        QVERIFY(test::finishes(probes.probe(m_video), 60000));
        QTest::qWait(200);
        QVERIFY(!load.isFinished());
        QVERIFY(!service.player());
        QVERIFY(!gstreamerStarted());
        // Asked on the thread that starts the engine, as it finishes its start.
        const QFuture<int> startPriority = MediaEngine::whenReady().then([] {
            errno = 0;
            const int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            return errno == 0 ? niceness : -100;
        });

        drawn.finish();
        QCOMPARE(loadResult(load), QString());
        QVERIFY(test::finishes(startPriority, 60000));
        errno = 0;
        const int ownPriority = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        QCOMPARE(errno, 0);
        // (A test already run at the lowest priority has none lower to give.)
        QVERIFY2(startPriority.result() > ownPriority || ownPriority == 19,
                 qPrintable(QStringLiteral("%1 against %2").arg(startPriority.result()).arg(ownPriority)));
        QVERIFY(service.engineReady());
        QCOMPARE(ready.count(), 1);
        QVERIFY(service.player());
        QVERIFY(service.hasMedia());
        QVERIFY(gstreamerStarted());
    }

    // Once started, a new player neither waits nor is told again.
    void aLaterPlayerFindsTheEngineStarted()
    {
        AVPlayerVideoService service;
        QVERIFY(service.engineReady());
        QCOMPARE(loadResult(service.loadVideo(QUrl::fromLocalFile(m_video))), QString());
        QVERIFY(service.player());
    }
};

QTEST_MAIN(TestMediaEngine)
#include "tst_media_engine.moc"
