// Starts the application as main.cpp does, over the data folder the environment names (and
// claims that folder as main.cpp does), and ends it the way a closed window does. Exits 3 when
// the database cannot be opened (its description on standard error), 4 when another instance
// holds the folder, 5 when the wait for a locked library was cancelled, 2 when the run did not
// get where it was going within two minutes.
//
//   application_probe
//       quits once the window has been shown, the library read and the first video loaded.
//   application_probe first-frame
//       prints "probe: first frame maps: ..." while the window renders its first frame and
//       "probe: keyring answered maps: ..." once the keyring has answered, each naming which of
//       the watched files (the keyring's libraries, the colour emoji font) the process has
//       mapped by then; quits after the second.
//   application_probe quit-while-blocked VIDEO_ID
//       the first video's file never opens (a FIFO): once the player has given up on it, the
//       video is transcribed; once its extraction has started, VIDEO_ID is selected; once that
//       video is in the player, the window is closed ("probe: quitting" on standard output).
//   application_probe transcribe-blocked
//       the first video's file never opens (a FIFO): once the player has given up on it, the
//       video is transcribed; once the run has ended, "probe: row: STATUS" gives the video's
//       row status and "probe: failure: TEXT" what the transcript panel says, then the window
//       is closed.
//   application_probe rows-after-first-frame
//       the library's first read waits on the database's thread until the window has drawn its
//       first frame; when the data migration starts, "probe: details in at migration: yes" (or
//       "no") says whether every video's details were in; the window closes once it is done.
#include "app/AppState.h"
#include "app/InstanceGuard.h"
#include "app/KVClientID.h"
#include "app/LocalizationService.h"
#include "app/UsageReporter.h"
#include "application/Application.h"
#include "application/LibraryOpening.h"
#include "model/Log.h"
#include "model/SubtitleService.h"

#include "Fifo.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QQuickWindow>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

namespace {

QtMessageHandler printer = nullptr;
kv::Application *running = nullptr;

// A step runs once its line has been logged, on the GUI thread, after the steps before it.
struct Step
{
    QString line; // the start of the awaited line
    std::function<void()> action;
};
QList<Step> steps;
// Lines awaited in any order, then the quit.
QStringList awaited;
// In rows-after-first-frame: released by the window's first frame.
bool rowsAfterFirstFrame = false;
QSemaphore firstFrame;

QObject *windowPart(const char *name);

// Whether the state holds every video's details.
bool everyDetailIn()
{
    const auto *state = qobject_cast<kv::AppState *>(windowPart("appState"));
    if (!state || !state->isLoaded() || !state->isComplete())
        return false;
    for (const kv::Project &project : state->projects()) {
        for (const kv::VideoItem &video : project.videos) {
            if (state->awaitsDetails(video.id))
                return false;
        }
    }
    return true;
}

// Whether libcurl is among the libraries mapped into this process (it comes with the network
// module, with the first request only).
bool libcurlMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl");
}

void quitNow()
{
    kv::writeToStandardOutput(libcurlMapped() ? "probe: libcurl mapped\n" : "probe: libcurl not mapped\n");
    kv::writeToStandardOutput("probe: quitting\n");
    QCoreApplication::quit();
}

void watch(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    printer(type, context, message);
    if (rowsAfterFirstFrame && QThread::currentThread() != qApp->thread()
        && message == QStringLiteral("🔄 [AppState] 开始从数据库同步项目数据"))
        firstFrame.tryAcquire(1, 60000);
    if (rowsAfterFirstFrame && message == QStringLiteral("🚀 应用启动：开始数据迁移检查"))
        kv::writeToStandardOutput(everyDetailIn() ? "probe: details in at migration: yes\n"
                                                  : "probe: details in at migration: no\n");
    if (awaited.removeOne(message) && awaited.isEmpty())
        QMetaObject::invokeMethod(qApp, quitNow, Qt::QueuedConnection);
    if (steps.isEmpty() || !message.startsWith(steps.first().line))
        return;
    const Step step = steps.takeFirst();
    QMetaObject::invokeMethod(qApp, step.action, Qt::QueuedConnection);
}

// The watched files the process has mapped now, by the start of their names.
QString mappedNow()
{
    static const QStringList watched{QStringLiteral("libqt6keychain"),   QStringLiteral("libkelvarion_keyring"),
                                     QStringLiteral("libsecret"),        QStringLiteral("NotoColorEmoji"),
                                     QStringLiteral("libQt6Multimedia"), QStringLiteral("libpulse")};
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return QStringLiteral("(unreadable)");
    const QByteArray all = maps.readAll();
    QStringList found;
    for (const QString &name : watched) {
        if (all.contains(("/" + name).toUtf8()))
            found << name;
    }
    return found.join(QLatin1Char(','));
}

// A view model the window was given, by its property name.
QObject *windowPart(const char *name)
{
    QQuickWindow *window = running ? running->window() : nullptr;
    return window ? window->property(name).value<QObject *>() : nullptr;
}

void plan(const QStringList &args)
{
    if (args.value(1) == QLatin1String("first-frame"))
        return;
    if (args.value(1) == QLatin1String("rows-after-first-frame")) {
        rowsAfterFirstFrame = true;
        awaited = {QStringLiteral("✅ 应用启动：数据迁移成功完成")};
        return;
    }
    if (args.value(1) == QLatin1String("transcribe-blocked")) {
        steps = {
            {QStringLiteral("⚠️ [AVPlayerVideoService] 视频加载超时"),
             [] { QMetaObject::invokeMethod(windowPart("transcriptViewModel"), "startTranscription"); }},
            {QStringLiteral("❌ 音频提取失败"),
             [] {
                 const auto *state = qobject_cast<kv::AppState *>(windowPart("appState"));
                 const QString row = state ? state->property("selectedVideo").value<kv::VideoRow>().status : QString();
                 const QString failure = windowPart("transcriptViewModel")->property("failure").toString();
                 kv::writeToStandardOutput("probe: row: " + row.toUtf8() + "\n");
                 kv::writeToStandardOutput("probe: failure: " + failure.toUtf8() + "\n");
                 quitNow();
             }},
        };
        return;
    }
    if (args.value(1) != QLatin1String("quit-while-blocked")) {
        awaited = {QStringLiteral("🎯 ContentView task 开始执行"), QStringLiteral("🔄 播放器视频已同步，跳过状态更新")};
        return;
    }
    const QString other = args.value(2);
    steps = {
        {QStringLiteral("⚠️ [AVPlayerVideoService] 视频加载超时"),
         [] { QMetaObject::invokeMethod(windowPart("transcriptViewModel"), "startTranscription"); }},
        // Once the extraction's worker is in open() beside the player's read (or ten seconds on).
        {QStringLiteral("🎵 [AudioExtractionService] extractAudio 开始"),
         [other] {
             auto *poll = new QTimer(qApp);
             const QDeadlineTimer fallback(10000);
             QObject::connect(poll, &QTimer::timeout, qApp, [poll, fallback, other] {
                 if (kvtest::threadsWaitingInFifoOpen() < 2 && !fallback.hasExpired())
                     return;
                 poll->stop();
                 poll->deleteLater();
                 QMetaObject::invokeMethod(windowPart("appState"), "selectVideo", Q_ARG(QString, other));
             });
             poll->start(20);
         }},
        {QStringLiteral("🔄 播放器视频已同步，跳过状态更新"), quitNow},
    };
}

} // namespace

int main(int argc, char **argv)
{
    kv::installLogHandler(&kv::writeToStandardOutput);
    printer = qInstallMessageHandler(watch);
    QApplication app(argc, argv);
    plan(app.arguments());
    kv::describeApplication(app);
    kv::InstanceGuard instanceGuard(kv::AppDatabase::dataFolder());
    kv::LocalizationService localization;
    kv::AppDatabase database;
    kv::KVClientID clientId;
    kv::KelvarionUsageReporter usageReporter(clientId);
    kv::SubtitleServiceFactory subtitleServices;
    kv::Application application(app, {localization, database, usageReporter, subtitleServices});
    if (instanceGuard.claim() != kv::InstanceGuard::Outcome::first)
        return 4;
    kv::LibraryOpening opening(database);
    QObject::connect(&opening, &kv::LibraryOpening::waitingChanged, &instanceGuard,
                     [&instanceGuard](bool waiting) { instanceGuard.setStarting(!waiting); });
    switch (opening.run()) {
    case kv::LibraryOpening::Outcome::opened:
        break;
    case kv::LibraryOpening::Outcome::cancelled:
        return 5;
    case kv::LibraryOpening::Outcome::failed:
        std::fprintf(stderr, "%s\n", opening.error()->description().toUtf8().constData());
        return 3;
    }
    if (const auto failure = application.start()) {
        std::fprintf(stderr, "%s\n", failure->description().toUtf8().constData());
        return 3;
    }
    instanceGuard.setStarting(false);
    running = &application;
    if (app.arguments().value(1) == QLatin1String("first-frame")) {
        // While the first frame renders, before anything that waits for it has run (on the
        // thread that renders, when that is not this one).
        QObject::connect(
            application.window(), &QQuickWindow::afterRendering, application.window(),
            [] {
                std::printf("probe: first frame maps: %s\n", qPrintable(mappedNow()));
                std::fflush(stdout);
            },
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
        auto *poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [poll] {
            QObject *settings = windowPart("settingsViewModel");
            if (!settings || !settings->property("keyringAnswered").toBool())
                return;
            poll->stop();
            std::printf("probe: keyring answered maps: %s\n", qPrintable(mappedNow()));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        poll->start(20);
    }
    if (rowsAfterFirstFrame && application.window())
        QObject::connect(
            application.window(), &QQuickWindow::frameSwapped, &app, [] { firstFrame.release(); },
            Qt::SingleShotConnection);
    QTimer::singleShot(std::chrono::minutes(2), &app, [] { QCoreApplication::exit(2); });
    return application.run();
}
