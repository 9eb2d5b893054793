/*
 * Follows a video from the file picker to a new library item: the checks on the file, the answers
 * of the dialog, and the import that joins the two. FileImporterService only signals that a dialog
 * is wanted and completes the request's future once choose, cancel or fail is called, so the tests
 * play the dialog themselves. Files for the cases are made on demand in a temporary folder, from a
 * sparse file to a short real movie. Outcomes are turned into text by describe, which lets errors
 * and successes be compared in one column.
 */
#include "Fifo.h"
#include "TestSupport.h"

#include "app/RecentProbes.h"
#include "app/VideoImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <unistd.h>

using namespace kv;

namespace {

using Picked = std::variant<QUrl, VideoImportError>;

// The prefix keeps a chosen path apart from an error text that happens to end in a path.
QString describe(const Picked &picked)
{
    if (const auto *error = std::get_if<VideoImportError>(&picked))
        return error->description();
    return QStringLiteral("url:") + std::get<QUrl>(picked).toLocalFile();
}

QString describe(const std::variant<ValidatedVideoFile, VideoImportError> &checked)
{
    if (const auto *error = std::get_if<VideoImportError>(&checked))
        return error->description();
    return QStringLiteral("ok");
}

// Keys stand for their texts, so the tests do not depend on the machine's language.
QString bracketed(const char *key)
{
    return QStringLiteral("[") + QString::fromUtf8(key) + QStringLiteral("]");
}

// Keeps each request's future: how many answers it got, and the answer.
struct Requests
{
    QList<QFuture<Picked>> futures;
    void add(QFuture<Picked> future) { futures << future; }
    QList<int> completions() const
    {
        // An open request counts as 0 and an answered one as its number of results, so 1 means
        // exactly one answer. A future that finished without any result would show as 0 too.
        QList<int> counts;
        for (const auto &future : futures)
            counts << (future.isFinished() ? future.resultCount() : 0);
        return counts;
    }
    // result() blocks until there is an answer. Ask only after completions() has shown a 1, or a
    // request still open would hang the test.
    Picked answer(int index) const { return futures.at(index).result(); }
};

} // namespace

class TestVideoImport : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Makes the file for a case and returns its path. An empty path means that the file could not
    // be made or the kind is unknown, so a typing error in a table fails as "fixture" and not as a
    // wrong verdict.
    QString fixture(const QString &kind)
    {
        const QString base = m_dir.path() + QLatin1Char('/');
        // The path is returned without making anything; that no file is there is the case itself.
        if (kind == QLatin1String("missing"))
            return base + QStringLiteral("missing.mp4");
        if (kind == QLatin1String("1023 bytes")) {
            const QString path = base + QStringLiteral("tiny.mp4");
            return test::makeSparseFile(path, 1023, QByteArray(1023, 'x')) ? path : QString();
        }
        if (kind == QLatin1String("text")) {
            const QString path = base + QStringLiteral("notes.mp4");
            // The line is 16 bytes long and repeated 256 times, which fills the 4096 bytes
            // completely: text throughout, with no hole.
            return test::makeSparseFile(path, 4096, QByteArray("just some notes\n").repeated(256)) ? path : QString();
        }
        if (kind == QLatin1String("2 GiB + 1")) {
            const QString path = base + QStringLiteral("huge.mp4");
            // Sparse, so the file reports one byte over the limit without taking up 2 GiB of disk.
            // The limit is the application's own constant, so the case moves along with it.
            return test::makeSparseFile(path, kMaximumVideoFileSize + 1) ? path : QString();
        }
        if (kind == QLatin1String("exactly 2 GiB")) {
            // A real movie padded with a hole up to the limit itself.
            const QString path =
                test::makeMedia(m_dir.path(), QStringLiteral("limit.mp4"), {.seconds = 2, .audio = false});
            QFile file(path);
            // The path is tested first, so a movie that could not be made is not resized. Growing
            // a file leaves its start as it was, and the movie stays readable.
            return !path.isEmpty() && file.resize(kMaximumVideoFileSize) ? path : QString();
        }
        if (kind == QLatin1String("fifo")) {
            const QString path = base + QStringLiteral("pipe.mp4");
            // A FIFO cannot be made over a name that exists, so one left by an earlier call is
            // used again.
            return QFileInfo::exists(path) || kvtest::makeFifo(path) ? path : QString();
        }
        if (kind == QLatin1String("folder")) {
            const QString path = base + QStringLiteral("folder.mp4");
            return QDir().mkpath(path) ? path : QString();
        }
        if (kind == QLatin1String("0.5 s audio only"))
            return test::makeMedia(m_dir.path(), QStringLiteral("blip.m4a"), {.seconds = 0.5, .video = false});
        if (kind == QLatin1String("0.9 s"))
            return test::makeMedia(m_dir.path(), QStringLiteral("short.mp4"), {.seconds = 0.9, .audio = false});
        if (kind == QLatin1String("1.0 s"))
            return test::makeMedia(m_dir.path(), QStringLiteral("second.mp4"), {.seconds = 1.0, .audio = false});
        if (kind == QLatin1String("audio only"))
            return test::makeMedia(m_dir.path(), QStringLiteral("voice.mp4"), {.seconds = 2, .video = false});
        if (kind == QLatin1String("lecture.part1.mp4"))
            return test::makeMedia(m_dir.path(), QStringLiteral("lecture.part1.mp4"), {.seconds = 2});
        return {};
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The checks in their order; each row fails at a different one.
    void validation_data()
    {
        // In the expected text, %1 stands for the file's path, which is known only once the
        // fixture is made. The title is compared only for files that pass.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("title");
        QTest::newRow("missing file") << "missing"
                                      << "无法访问文件：%1"
                                      << "";
        // Opening a pipe waits for a writer that may never come; neither holds a movie.
        QTest::newRow("a FIFO") << "fifo"
                                << "无法访问文件：%1（不是普通文件）"
                                << "";
        QTest::newRow("a folder") << "folder"
                                  << "无法访问文件：%1（不是普通文件）"
                                  << "";
        QTest::newRow("1023 bytes") << "1023 bytes"
                                    << "视频格式无效或已损坏"
                                    << "";
        // The file has no movie in it, yet the size is what gets reported: the size has to be
        // checked before the content is looked at.
        QTest::newRow("one byte over 2 GiB") << "2 GiB + 1"
                                             << "视频导入失败：文件过大（超过2GB限制）"
                                             << "";
        // The limit itself is still allowed, so one byte decides between this row and the one
        // above.
        QTest::newRow("exactly 2 GiB passes") << "exactly 2 GiB"
                                              << "ok"
                                              << "limit";
        QTest::newRow("not a movie") << "text"
                                     << "视频格式无效或已损坏"
                                     << "";
        // Made without sound but with a picture, so only the length is left to object to.
        QTest::newRow("0.9 s is too short") << "0.9 s"
                                            << "视频导入失败：视频时长过短（不足1秒）"
                                            << "";
        // The missing picture is named before the length.
        QTest::newRow("0.5 s without a picture") << "0.5 s audio only"
                                                 << "不支持的视频格式：文件不包含视频轨道"
                                                 << "";
        QTest::newRow("1.0 s passes") << "1.0 s"
                                      << "ok"
                                      << "second";
        QTest::newRow("audio only") << "audio only"
                                    << "不支持的视频格式：文件不包含视频轨道"
                                    << "";
        // The title is the file name without its last extension only: "lecture.part1.mp4" gives
        // "lecture.part1", not "lecture".
        QTest::newRow("only the last extension goes") << "lecture.part1.mp4"
                                                      << "ok"
                                                      << "lecture.part1";
    }
    void validation()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QFETCH(QString, title);
        const QString path = fixture(kind);
        QVERIFY2(!path.isEmpty(), "fixture");
        const auto checked = FilePickerVideoImportService::validateVideoFile(QUrl::fromLocalFile(path), RecentProbes());
        // arg() is used only where there is a %1 to fill, because QString prints a warning when
        // the placeholder is missing.
        QCOMPARE(describe(checked), expected.contains(QLatin1String("%1")) ? expected.arg(path) : expected);
        if (const auto *file = std::get_if<ValidatedVideoFile>(&checked)) {
            QCOMPARE(file->title, title);
            QCOMPARE(file->fileURL, QUrl::fromLocalFile(path));
            QVERIFY(file->duration >= 1.0);
        }
    }

    void unreadableFile()
    {
        // Permission bits do not stop root from reading, so the file would pass the checks and the
        // test would fail there.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        const QString path = fixture(QStringLiteral("lecture.part1.mp4"));
        // The file exists and is a regular one but can only be written. The message is therefore
        // the plain one, without the remark about regular files.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        QCOMPARE(describe(FilePickerVideoImportService::validateVideoFile(QUrl::fromLocalFile(path), RecentProbes())),
                 QStringLiteral("无法访问文件：") + path);
        // Later tests ask fixture() for this same file, which has to be readable and writable
        // again by then.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void dialogAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cancel") << "cancel"
                                << "用户取消了文件选择";
        QTest::newRow("ok without a file") << "empty"
                                           << "无法访问文件：[error.file_not_accessible]";
        QTest::newRow("closed otherwise") << "fail"
                                          << "视频导入失败：[error.import_failed]";
        QTest::newRow("a chosen file") << "choose"
                                       << "url:/videos/a.mp4";
    }
    void dialogAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        FileImporterService importer(nullptr, bracketed);
        // The spy also counts as a listener. With nobody connected to presentRequested the request
        // fails at once, as withoutADialogTheRequestFailsAtOnce shows.
        QSignalSpy opened(&importer, &FileImporterService::presentRequested);
        Requests requests;
        requests.add(importer.presentFilePicker());
        // No event loop has run yet, so the signal must be sent from within presentFilePicker
        // itself.
        QCOMPARE(opened.count(), 1);
        QVERIFY(importer.isPresenting());
        if (answer == QLatin1String("cancel"))
            importer.cancel();
        else if (answer == QLatin1String("empty"))
            importer.choose(QUrl());
        else if (answer == QLatin1String("fail"))
            importer.fail();
        else
            importer.choose(QUrl::fromLocalFile(QStringLiteral("/videos/a.mp4")));
        QCOMPARE(requests.completions(), QList<int>{1});
        QCOMPARE(describe(requests.answer(0)), expected);
        QVERIFY(!importer.isPresenting());
        importer.cancel(); // a late answer reaches nobody
        QCOMPARE(requests.completions(), QList<int>{1});
    }

    // A second request while the dialog is open must not take over the first one's answer.
    void everyRequestCompletesExactlyOnce()
    {
        FileImporterService importer(nullptr, bracketed);
        QSignalSpy opened(&importer, &FileImporterService::presentRequested);
        Requests requests;
        requests.add(importer.presentFilePicker());
        requests.add(importer.presentFilePicker());
        QCOMPARE(opened.count(), 1);
        // The second request is answered first, with an error of its own, while the first stays
        // open and waits for the dialog.
        QCOMPARE(requests.completions(), (QList<int>{0, 1}));
        QCOMPARE(describe(requests.answer(1)), QStringLiteral("视频导入失败：已有一个文件选择窗口打开"));
        importer.choose(QUrl::fromLocalFile(QStringLiteral("/videos/first.mp4")));
        // The choice goes to the first request alone; the second keeps the single answer it
        // already had.
        QCOMPARE(requests.completions(), (QList<int>{1, 1}));
        QCOMPARE(describe(requests.answer(0)), QStringLiteral("url:/videos/first.mp4"));
        // Once answered, the next request opens the dialog again.
        requests.add(importer.presentFilePicker());
        QCOMPARE(opened.count(), 2);
        importer.cancel();
        QCOMPARE(requests.completions(), (QList<int>{1, 1, 1}));
    }

    void withoutADialogTheRequestFailsAtOnce()
    {
        FileImporterService importer(nullptr, bracketed);
        Requests requests;
        requests.add(importer.presentFilePicker());
        QCOMPARE(requests.completions(), QList<int>{1});
        QCOMPARE(describe(requests.answer(0)), QStringLiteral("视频导入失败：[error.import_failed]"));
        QVERIFY(!importer.isPresenting());
    }

    void importBuildsANewVideoInPlace()
    {
        const QString path = fixture(QStringLiteral("lecture.part1.mp4"));
        FileImporterService importer(nullptr, bracketed);
        // An empty listener is enough to count as a dialog. Without it the request would fail
        // before choose is called.
        connect(&importer, &FileImporterService::presentRequested, this, [] {});
        FilePickerVideoImportService service(&importer, RecentProbes());
        QList<VideoItem> imported;
        // The same file is imported twice: both items must point to the same URL but have ids of
        // their own.
        for (int i = 0; i < 2; ++i) {
            QFuture<VideoImportService::Imported> future = service.importVideo();
            // Can follow directly, because importVideo has already opened the picker request when
            // it returns. The file is examined after this, which is why the end is awaited below.
            importer.choose(QUrl::fromLocalFile(path));
            QTRY_VERIFY(future.isFinished());
            QCOMPARE(future.resultCount(), 1);
            QVERIFY(future.result().ok());
            imported << future.result().value();
        }
        QCOMPARE(imported.size(), 2);
        const VideoItem &video = imported.first();
        QVERIFY(!video.id.isNull());
        QVERIFY(video.id != imported.last().id);
        QCOMPARE(video.title, QStringLiteral("lecture.part1"));
        // A made movie need not last exactly 2 s, since its length depends on whole frames and
        // sound blocks, so a tenth of a second either way is accepted.
        QVERIFY(std::abs(video.duration - 2.0) < 0.1);
        QCOMPARE(video.progress, 0.0);
        QCOMPARE(video.learningProgress, 0.0);
        QCOMPARE(video.status, TranscriptionStatus::notStarted);
        QCOMPARE(video.fileURL, std::optional<QUrl>(QUrl::fromLocalFile(path)));
        QCOMPARE(imported.last().fileURL, video.fileURL);
        QVERIFY(!video.audioFileURL);
        QCOMPARE(video.audioExtractionStatus, AudioExtractionStatus::idle);
        QVERIFY(!video.transcript && !video.summary && !video.lastWatchedAt);
        QVERIFY(video.createdAt.isValid() && video.updatedAt.isValid());
        QCOMPARE(video.watchTime, 0.0);
        QCOMPARE(video.currentPosition, 0.0);
        QVERIFY(video.timestamps.isEmpty() && video.chatHistory.isEmpty());
        // Nothing was copied next to the original.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("lecture*")}, QDir::Files).size(), 1);
    }

    void rejectedFileEndsTheImport()
    {
        FileImporterService importer(nullptr, bracketed);
        connect(&importer, &FileImporterService::presentRequested, this, [] {});
        FilePickerVideoImportService service(&importer, RecentProbes());
        QFuture<VideoImportService::Imported> future = service.importVideo();
        // The dialog's part succeeds here. The refusal comes from the file checks that follow, and
        // it has to reach the caller as the result of the same future.
        importer.choose(QUrl::fromLocalFile(fixture(QStringLiteral("audio only"))));
        QTRY_VERIFY(future.isFinished());
        QVERIFY(!future.result().ok());
        QCOMPARE(future.result().error().description(), QStringLiteral("不支持的视频格式：文件不包含视频轨道"));
    }
};

KV_APP_TEST_MAIN(TestVideoImport)
#include "tst_video_import.moc"
