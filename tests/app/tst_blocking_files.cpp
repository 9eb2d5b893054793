// Files that never open: a FIFO nobody writes to blocks open() for good, as a file of a
// network mount that went away does. The window keeps drawing while the player and the import
// wait for such a file, says within a bound that it could not be opened, and leaves the
// blocked read where it is (a retry shares it rather than starting another).
#include "Fakes.h"
#include "Fifo.h"
#include "GuiGapRecorder.h"
#include "TestSupport.h"

#include "app/AppState.h"
#include "app/ImportFlow.h"
#include "app/LocalizationService.h"
#include "app/PlayerViewModel.h"
#include "app/RecentProbes.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSignalSpy>

using namespace kv;
using namespace kv::test;

namespace {

// How long the tests' player and import wait for a file before they give up on it: the block
// a GUI thread that waited for the read would stop for, so a few seconds.
constexpr int kBoundMs = 3000;

// The real probe, counted by path.
struct CountedReads
{
    QMutex mutex;
    QHash<QString, int> reads;

    std::function<MediaProbe(const QString &)> reader()
    {
        return [this](const QString &path) {
            {
                const QMutexLocker lock(&mutex);
                ++reads[path];
            }
            return probeMedia(path);
        };
    }
    int of(const QString &path)
    {
        const QMutexLocker lock(&mutex);
        return reads.value(path);
    }
};

ImportFlow::ProjectNaming naming()
{
    return ImportFlow::toolbarNaming();
}

} // namespace

class TestBlockingFiles : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_clip;
    QString m_fifo;
    // Reads still blocked when a test ends hold a shared pointer to this.
    std::shared_ptr<CountedReads> m_reads;
    std::unique_ptr<TestLibrary> m_library;
    std::unique_ptr<AppState> m_state;

    PlayerViewModel &player() { return *m_state->playerViewModel(); }

    // The player gave up on its load and offers to retry it.
    bool gaveUp() { return player().canRetry() && !player().isLoading(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_clip = makeMedia(m_dir.path(), QStringLiteral("clip.mp4"), {.seconds = 2});
        QVERIFY(!m_clip.isEmpty());
    }

    void init()
    {
        m_fifo = m_dir.filePath(QStringLiteral("mount-gone-%1.mp4").arg(QUuid::createUuid().toString(QUuid::Id128)));
        QVERIFY(kvtest::makeFifo(m_fifo));
        m_reads = std::make_shared<CountedReads>();
        m_library =
            std::make_unique<TestLibrary>(RecentProbesOptions{.read = m_reads->reader(), .answerBoundMs = kBoundMs});
    }

    void cleanup()
    {
        m_state.reset();
        m_library.reset();
        // Lets the reads left blocked in open() end.
        kvtest::releaseFifo(m_fifo);
    }

    // The FIFO is the first video: its load starts with the library's first read. The window
    // keeps drawing, and once the bound has passed the player says the file could not be
    // opened and offers to retry; the retry and a later selection share the read that is
    // still blocked. Another video loads meanwhile.
    void aFifoFirstAtStartAndSelectedAgain()
    {
        const Project project = m_library->storeProject(makeProject(QStringLiteral("P")));
        VideoItem blocked = makeVideo(QStringLiteral("断开的挂载"), m_fifo);
        VideoItem playable = makeVideo(QStringLiteral("clip"), m_clip);
        playable.createdAt = blocked.createdAt.addSecs(1);
        m_library->storeVideo(project.id, blocked);
        m_library->storeVideo(project.id, playable);

        kvtest::GuiGapRecorder gap;
        gap.start();
        m_state = m_library->startState({}, PlayerEngine::real);
        QVERIFY(QTest::qWaitFor([&] { return gaveUp(); }, 20000));
        gap.stop();
        QVERIFY2(gap.longestMs() < kvtest::GuiGapRecorder::boundFor(kBoundMs),
                 qPrintable(QString::number(gap.longestMs())));
        QCOMPARE(player().errorMessage(), QStringLiteral("视频加载超时"));
        QCOMPARE(player().videoTitle(), QStringLiteral("断开的挂载"));
        QVERIFY(!player().hasVideo());
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(blocked.id));

        gap.start();
        player().retryLoad();
        QVERIFY(player().isLoading());
        QVERIFY(QTest::qWaitFor([&] { return gaveUp(); }, 20000));
        gap.stop();
        QVERIFY2(gap.longestMs() < kvtest::GuiGapRecorder::boundFor(kBoundMs),
                 qPrintable(QString::number(gap.longestMs())));
        QCOMPARE(player().errorMessage(), QStringLiteral("视频加载超时"));

        // The other video plays while the FIFO's read stays blocked.
        m_state->selectVideo(playable.id);
        QVERIFY(QTest::qWaitFor([&] { return player().hasVideo() && !player().isLoading(); }, 20000));
        QCOMPARE(player().currentVideoId(), playable.id.toString(QUuid::WithoutBraces));
        QVERIFY(!player().hasError());

        // Measured once the engine has let the clip's pipeline go (Qt Multimedia's own work).
        m_state->selectVideo(blocked.id);
        QVERIFY(QTest::qWaitFor([&] { return player().isLoading(); }, 20000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gap.start();
        QVERIFY(QTest::qWaitFor([&] { return gaveUp(); }, 20000));
        gap.stop();
        QVERIFY2(gap.longestMs() < kvtest::GuiGapRecorder::boundFor(kBoundMs),
                 qPrintable(QString::number(gap.longestMs())));
        QVERIFY(!player().playerService()->hasMedia());
        QCOMPARE(m_reads->of(m_fifo), 1);
    }

    // The import's checks run off the GUI thread too: a FIFO is refused at once (it is not a
    // regular file), a file whose read does not answer is refused once the bound has passed,
    // both as not accessible, and neither leaves a project or a video behind.
    void importThatDoesNotOpen_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("a FIFO") << true;
        QTest::newRow("a file whose read does not answer") << false;
    }
    void importThatDoesNotOpen()
    {
        QFETCH(bool, fifo);
        // A read held until the end of the test: the file system does not answer.
        auto held = std::make_shared<QSemaphore>();
        if (!fifo)
            m_library = std::make_unique<TestLibrary>(RecentProbesOptions{.read =
                                                                              [held](const QString &path) {
                                                                                  held->acquire();
                                                                                  return probeMedia(path);
                                                                              },
                                                                          .answerBoundMs = kBoundMs});
        auto *dialog = new FileImporterService(nullptr, [](const char *key) { return QString::fromLatin1(key); });
        m_state = m_library->startState(std::make_unique<FilePickerVideoImportService>(dialog, m_library->probes()),
                                        PlayerEngine::real);
        dialog->setParent(m_state.get());
        const QString chosen = fifo ? m_fifo : m_clip;
        connect(
            dialog, &FileImporterService::presentRequested, this, [&] { dialog->choose(QUrl::fromLocalFile(chosen)); },
            Qt::QueuedConnection);
        ImportFlow flow(*m_state, naming());
        QSignalSpy finished(&flow, &ImportFlow::finished);

        kvtest::GuiGapRecorder gap;
        gap.start();
        flow.start();
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 20000));
        gap.stop();
        held->release();
        QVERIFY2(gap.longestMs() < kvtest::GuiGapRecorder::boundFor(kBoundMs),
                 qPrintable(QString::number(gap.longestMs())));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(player().importError(),
                 QStringLiteral("无法访问文件：") + (fifo ? m_fifo + QStringLiteral("（不是普通文件）") : m_clip));
        QVERIFY(!player().hasError());
        QVERIFY(!player().isLoading());
        QVERIFY(m_state->projects().isEmpty());
    }

    // A media module that could not be loaded is named as such, in the interface language,
    // wherever the player or the import needs it; the file is not blamed, and the player offers
    // no retry.
    void aModuleThatCannotBeLoadedIsNamed_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("import");
        QTest::addColumn<QString>("expected");
        const QString english = QStringLiteral("the media component could not be loaded: no module here");
        const QString chinese = QStringLiteral("无法加载媒体组件：no module here");
        QTest::newRow("play, English") << true << false << english;
        QTest::newRow("play, Chinese") << false << false << chinese;
        QTest::newRow("import, English") << true << true << english;
        QTest::newRow("import, Chinese") << false << true << chinese;
    }
    void aModuleThatCannotBeLoadedIsNamed()
    {
        QFETCH(bool, english);
        QFETCH(bool, import);
        QFETCH(QString, expected);
        LocalizationService language;
        language.setCurrentLanguage(english ? SupportedLanguage::english : SupportedLanguage::chinese);
        const auto unloadable = [](const QString &) {
            MediaProbe unread;
            unread.componentFailure = QStringLiteral("no module here");
            return unread;
        };
        m_library = std::make_unique<TestLibrary>(RecentProbesOptions{.read = unloadable, .answerBoundMs = kBoundMs});
        auto *dialog = new FileImporterService(nullptr, [](const char *key) { return QString::fromLatin1(key); });
        m_state = m_library->startState(std::make_unique<FilePickerVideoImportService>(dialog, m_library->probes()),
                                        PlayerEngine::real);
        dialog->setParent(m_state.get());
        if (import) {
            connect(
                dialog, &FileImporterService::presentRequested, this,
                [&] { dialog->choose(QUrl::fromLocalFile(m_clip)); }, Qt::QueuedConnection);
            ImportFlow flow(*m_state, naming());
            QSignalSpy finished(&flow, &ImportFlow::finished);
            flow.start();
            QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 20000));
            QCOMPARE(player().importError(), expected);
        } else {
            QVERIFY(finishes(player().loadVideo(makeVideo(QStringLiteral("clip"), m_clip))));
            QVERIFY(!player().hasVideo());
            QCOMPARE(player().errorMessage(), expected);
        }
        // Loading again cannot help: the module is loaded once per process.
        QVERIFY(!player().canRetry());
    }
};

KV_APP_TEST_MAIN(TestBlockingFiles)
#include "tst_blocking_files.moc"
