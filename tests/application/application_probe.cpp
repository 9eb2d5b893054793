// Starts the application as main.cpp does, over the data folder the environment names, and
// ends it the way a closed window does once the window has been shown, the library read and
// the first video loaded into the player. Exits 3 when the database cannot be opened (its
// description on standard error), 2 when the run did not get there within two minutes.
#include "application/Application.h"
#include "app/LocalizationService.h"
#include "app/UsageReporter.h"
#include "model/Log.h"
#include "model/SubtitleService.h"

#include <QApplication>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

namespace {

QtMessageHandler printer = nullptr;

void writeEventLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

QStringList awaited{QStringLiteral("🎯 ContentView task 开始执行"), QStringLiteral("🔄 播放器视频已同步，跳过状态更新")};

void watch(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    printer(type, context, message);
    if (awaited.removeOne(message) && awaited.isEmpty())
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

int main(int argc, char **argv)
{
    kv::installLogHandler(&writeEventLine);
    printer = qInstallMessageHandler(watch);
    QApplication app(argc, argv);
    kv::describeApplication(app);
    kv::Application application(app,
                                {kv::LocalizationService::shared(), kv::AppDatabase::shared(),
                                 kv::KelvarionUsageReporter::shared(), kv::SubtitleServiceFactory::shared()});
    if (const auto failure = application.start()) {
        std::fprintf(stderr, "%s\n", failure->description().toUtf8().constData());
        return 3;
    }
    QTimer::singleShot(std::chrono::minutes(2), &app, [] { QCoreApplication::exit(2); });
    return application.run();
}
