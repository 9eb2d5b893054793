/*
 * Checks the texts of transcription errors and the relay that carries progress from a worker
 * thread to the thread of a context object. The relay wraps a callback with deliverOn, and
 * callFromWorker invokes the wrapped callback on a short-lived thread and waits for that thread to
 * end. With a context, the call is then only queued, so a test has to process events before it can
 * tell whether the callback ran.
 */
#include "model/TranscriptionService.h"

#include "model/Deliver.h"

#include <QTest>
#include <QThread>

#include <memory>

using namespace kv;

namespace {

// The progress relay that implementations wrap their callback with.
TranscriptionService::ProgressCallback relay(QObject *context, TranscriptionService::ProgressCallback callback)
{
    return deliverOn(context, std::move(callback));
}

void callFromWorker(const TranscriptionService::ProgressCallback &callback, const TranscriptionProgress &progress)
{
    // The lambda holds references to the arguments, and a QThread must not be destroyed while
    // running; the wait below covers both.
    std::unique_ptr<QThread> worker(QThread::create([&] { callback(progress); }));
    worker->start();
    worker->wait();
}

} // namespace

class TestTranscription : public QObject
{
    Q_OBJECT
private slots:
    void errorDescriptions_data()
    {
        QTest::addColumn<TranscriptionError>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("failed") << TranscriptionError::transcriptionFailed("未找到 Whisper 输出文件")
                                << "转录失败：未找到 Whisper 输出文件";
        QTest::newRow("network") << TranscriptionError::networkError("超时") << "网络错误：超时";
        // Shares its prefix with transcriptionFailed, so the text alone does not tell the two
        // kinds apart.
        QTest::newRow("recognizer unusable")
            << TranscriptionError::recognizerUnusable("找不到 Whisper 模型文件") << "转录失败：找不到 Whisper 模型文件";
        QTest::newRow("no file") << TranscriptionError::audioFileNotFound() << "找不到音频文件";
        QTest::newRow("format") << TranscriptionError::unsupportedAudioFormat() << "不支持的音频格式";
        QTest::newRow("key") << TranscriptionError::apiKeyInvalid() << "API密钥无效";
        QTest::newRow("quota") << TranscriptionError::quotaExceeded() << "API配额已用完";
        QTest::newRow("cancelled") << TranscriptionError::cancelledByUser() << "用户取消了操作";
    }
    void errorDescriptions()
    {
        QFETCH(TranscriptionError, error);
        QFETCH(QString, expected);
        QCOMPARE(error.description(), expected);
    }

    void progressFromWorkerArrivesOnContextThread()
    {
        QObject context;
        // Doubles as the arrival flag: it stays null until the callback has run.
        QThread *ranOn = nullptr;
        TranscriptionProgress received;
        const auto callback = relay(&context, [&](const TranscriptionProgress &p) {
            ranOn = QThread::currentThread();
            received = p;
        });
        callFromWorker(callback, {0.5, QStringLiteral("转录中"), TranscriptionStage::processing});
        // This thread was blocked in wait() while the worker called, so the delivery is still
        // queued; the macro processes events until it arrives.
        QTRY_VERIFY(ranOn);
        QCOMPARE(ranOn, QThread::currentThread());
        QCOMPARE(received.progress, 0.5);
        QCOMPARE(received.message, QStringLiteral("转录中"));
        QCOMPARE(received.stage, TranscriptionStage::processing);
    }

    void progressIsDroppedOnceContextIsGone()
    {
        bool called = false;
        auto context = std::make_unique<QObject>();
        const auto callback = relay(context.get(), [&](const TranscriptionProgress &) { called = true; });
        callFromWorker(callback, {}); // queued while the context lives
        // Must come before any event processing, or the queued call would still find its context
        // and run.
        context.reset();
        callFromWorker(callback, {}); // after it is gone
        // Gives a call that wrongly survived the chance to run; without this the check below would
        // prove nothing.
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    void withoutContextTheCallbackRunsDirectly()
    {
        bool called = false;
        // With a null context there is no thread to hand over to, so the callback has run by the
        // time this line ends and no events are needed.
        relay(nullptr, [&](const TranscriptionProgress &) { called = true; })({});
        QVERIFY(called);
        relay(nullptr, {})({}); // no callback: nothing to call, no crash
    }
};

QTEST_GUILESS_MAIN(TestTranscription)
#include "tst_transcription.moc"
