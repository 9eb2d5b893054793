// Stands in for the application: starts one recognizer call and waits. Arguments: the
// resources folder, the work folder and the audio file.
#include "media/LocalWhisperTranscriptionService.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 64;
    kv::LocalWhisperTranscriptionService service(args.at(1), args.at(2));
    QFuture<kv::TranscriptionResult> future = service.transcribe(args.at(3), {}, nullptr, nullptr);
    return app.exec();
}
