#include "DatabaseWork.h"
#include "Fakes.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "app/AVPlayerVideoService.h"
#include "app/PlayerViewModel.h"
#include "model/NotificationCenter.h"

#include <QFile>
#include <QPromise>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>

using namespace kv;
using namespace kv::test;

namespace {

// Sets the two colours only; the font size stays at whatever a new SubtitleStyle starts with.
SubtitleStyle style(const QString &font, const QString &background)
{
    SubtitleStyle s;
    s.fontColor = font;
    s.backgroundColor = background;
    return s;
}

// Each pair becomes a segment one second long, so {1.5, "world"} covers 1.5 to 2.5. An empty list
// gives a transcript without segments, which is still different from a video that has no
// transcript.
Transcript transcriptWith(const QList<std::pair<double, QString>> &lines, const QString &fullText = {})
{
    Transcript transcript;
    transcript.id = QUuid::createUuid();
    for (const auto &[start, text] : lines)
        transcript.segments.append({QUuid::createUuid(), start, start + 1.0, text, std::nullopt, std::nullopt});
    // The test is for null, not for empty: leaving the argument out keeps fullText unset, while
    // QStringLiteral("") sets it to an empty text. The "empty" row of subtitleDecision depends on
    // this difference.
    if (!fullText.isNull())
        transcript.fullText = fullText;
    return transcript;
}

// The single cue runs from 0 to 1, so a lookup at 0.5 finds it and one at 30 does not. The enabled
// flag is the caller's choice because the player takes its own on/off state from the stored row.
SubtitleData storedData(const QUuid &videoId, const SubtitleStyle &rowStyle, bool enabled)
{
    SubtitleData data;
    data.videoId = videoId;
    data.cues.append({QUuid::createUuid(), 0, 1, QStringLiteral("stored line"), std::nullopt});
    data.style = rowStyle;
    data.createdAt = QDateTime::currentDateTime().addDays(-1);
    data.isEnabled = enabled;
    return data;
}

// Builds subtitles as the real service does, but hands each result over only when the test
// releases it, so the order of a late result and a video switch is the test's choice.
class HeldSubtitleService : public SubtitleService
{
public:
    QFuture<SubtitleResult> generateSubtitles(const Transcript &transcript, const QUuid &videoId) override
    {
        // Both overloads end up in the same held list, so a caller cannot slip past the hold by
        // leaving the style out.
        return generateSubtitles(transcript, videoId, SubtitleStyle());
    }
    QFuture<SubtitleResult> generateSubtitles(const Transcript &transcript, const QUuid &videoId,
                                              const SubtitleStyle &style) override
    {
        // A QPromise can be moved but not copied; the shared pointer lets it sit in a list of
        // ordinary pairs while the future is already with the caller.
        auto held = std::make_shared<QPromise<SubtitleResult>>();
        held->start();
        // The result is computed right here with the arguments of the call. Only its delivery
        // waits, so a later change of video or style does not alter what is released.
        m_held.append({held, DefaultSubtitleService::buildSubtitles(transcript, videoId, style)});
        return held->future();
    }
    std::optional<SubtitleCue> cue(double time, const SubtitleData &data) const override
    {
        return DefaultSubtitleService().cue(time, data);
    }

    qsizetype heldCount() const { return m_held.size(); }
    void releaseAll()
    {
        // The result has to be added before finish(), since a finished promise takes no more
        // results and the receiver would see an empty future.
        for (auto &[promise, result] : m_held) {
            promise->addResult(result);
            promise->finish();
        }
        // Dropping the entries brings heldCount() back to zero and keeps a second release from
        // finishing the same promises again.
        m_held.clear();
    }

private:
    QList<std::pair<std::shared_ptr<QPromise<SubtitleResult>>, SubtitleResult>> m_held;
};

} // namespace

// Qt Test calls init() and cleanup() around each data row, not just around each function, so rows
// cannot pass database contents or player state on to one another. A slot ending in _data supplies
// the rows for the slot of the same name.
class TestPlayerViewModel : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_first;
    QString m_second;
    // Declared before the model so that it is destroyed after it: the model works with this
    // library's subtitle repository and database queue.
    std::unique_ptr<TestLibrary> m_library;
    std::unique_ptr<PlayerViewModel> m_model;
    QUuid m_project;

    // Stores the video's row and these subtitles for it, as a transcription would have.
    void storeSubtitles(const VideoItem &video, const SubtitleData &data)
    {
        m_library->storeVideo(m_project, video);
        // A failing QVERIFY in a helper returns from the helper only. The calling test is marked
        // as failed but runs on, so later failures in it may just be consequences of this one.
        QVERIFY(SubtitleRepository(m_library->database()).saveSubtitleData(data, video.id));
    }

    std::optional<SubtitleData> storedSubtitles(const QUuid &videoId)
    {
        // A failed read and a missing row both come back as nullopt, so an empty answer alone does
        // not prove that the read worked.
        return SubtitleRepository(m_library->database()).fetchSubtitleData(videoId).valueOr(std::nullopt);
    }

    // The font colour equals that of the default style, so only the background, #80808080 against
    // the default's #00000080, shows that the stored style was really read.
    const SubtitleStyle m_global = style(QStringLiteral("#FFFFFF"), QStringLiteral("#80808080"));

    // The reads the player handed to the database's thread have come back and been applied.
    void finishDatabaseWork() { QVERIFY(kvtest::finishDatabaseWork(m_library->database().dbQueue())); }

    // A new model asks for the stored global style on the database's thread, so it does not have
    // it yet when this returns. A test that depends on that style must call finishDatabaseWork()
    // first.
    std::unique_ptr<PlayerViewModel> makeModel(std::unique_ptr<VideoImportService> importer,
                                               std::unique_ptr<SubtitleService> subtitles)
    {
        return std::make_unique<PlayerViewModel>(std::make_unique<FakeVideoPlayerService>(), std::move(importer),
                                                 m_library->subtitleRepository(), m_library->database().dbQueue(),
                                                 std::move(subtitles));
    }

private slots:
    void initTestCase()
    {
        // The lengths are checked later: two seconds gives the duration 2.0 and the text "00:02".
        m_first = makeMedia(m_dir.path(), QStringLiteral("first.mp4"), {.seconds = 2});
        m_second = makeMedia(m_dir.path(), QStringLiteral("second.mp4"), {.seconds = 3, .audio = false});
        // When this fails, Qt Test runs none of the test functions, which saves a string of
        // misleading load errors.
        QVERIFY(!m_first.isEmpty() && !m_second.isEmpty());
    }

    void init()
    {
        // The probe's bound has tests of its own (tst_blocking_files); here a busy machine, which
        // loads FFmpeg's libraries for the first probe, must not turn a load into a time-out.
        m_library = std::make_unique<TestLibrary>(RecentProbesOptions{.answerBoundMs = 120000});
        m_project = m_library->storeProject(makeProject(QStringLiteral("P"))).id;
        // Must come before the model is built, because the model requests the style on
        // construction and would otherwise read a database without it.
        QVERIFY(SubtitleRepository(m_library->database()).saveGlobalSubtitleStyle(m_global));
        m_model = makeModel(std::make_unique<FakeImportService>(), std::make_unique<DefaultSubtitleService>());
        finishDatabaseWork(); // the stored style
    }

    void cleanup()
    {
        // The model goes first, while the repository and queue it uses still exist. A test that
        // has already reset it leaves a null pointer, for which reset() does nothing.
        m_model.reset();
        m_library.reset();
    }

    // No made-up title or times before a video is loaded.
    void startsEmptyWithTheStoredStyle()
    {
        QCOMPARE(m_model->videoTitle(), QString());
        QCOMPARE(m_model->currentTime(), 0.0);
        QCOMPARE(m_model->duration(), 0.0);
        QCOMPARE(m_model->progress(), 0.0);
        QCOMPARE(m_model->currentTimeText(), QStringLiteral("00:00"));
        QCOMPARE(m_model->durationText(), QStringLiteral("00:00"));
        QVERIFY(!m_model->hasVideo());
        QVERIFY(!m_model->hasError());
        QVERIFY(!m_model->hasSubtitleData());
        // This is the stored background, not the default #00000080, so the read begun by the
        // constructor has been applied.
        QCOMPARE(m_model->subtitleBackgroundColor(), QStringLiteral("#80808080"));
    }

    // Nothing plays under a video that has no file: the engine lets go of the one before.
    void videoWithoutFileEmptiesThePlayer()
    {
        // A playable file goes in first; without it, the check that the engine has no media would
        // hold even if nothing had been let go.
        QVERIFY(finishes(m_model->loadVideo(makeVideo(QStringLiteral("A"), m_first))));
        const VideoItem noFile = makeVideo(QStringLiteral("no file"));
        // finishes() is satisfied by a load that ends in an error too, so the outcome has to be
        // read from the model's state afterwards.
        QVERIFY(finishes(m_model->loadVideo(noFile)));
        QCOMPARE(m_model->errorMessage(), QStringLiteral("无效的视频文件路径"));
        QCOMPARE(m_model->videoTitle(), QStringLiteral("no file"));
        QVERIFY(!m_model->playerService()->hasMedia());
        QVERIFY(!m_model->hasVideo());
        QVERIFY(!m_model->isLoading());
    }

    // Also over the real engine: the one case here that builds Qt Multimedia's player.
    void loadsReportSuccessOnlyAndErrorsStayVisible_data()
    {
        QTest::addColumn<bool>("realEngine");
        QTest::newRow("test engine") << false;
        QTest::newRow("Qt Multimedia engine") << true;
    }
    void loadsReportSuccessOnlyAndErrorsStayVisible()
    {
        QFETCH(bool, realEngine);
        // The swap happens before the signal is connected below, so the ids are collected from the
        // model that does the loading. Assigning also destroys the one init() made.
        if (realEngine)
            m_model = m_library->makePlayer({}, PlayerEngine::real);
        QList<QUuid> reported;
        connect(m_model.get(), &PlayerViewModel::videoLoaded, this,
                [&](const VideoItem &video) { reported << video.id; });
        const VideoItem first = makeVideo(QStringLiteral("A"), m_first);
        QVERIFY(finishes(m_model->loadVideo(first)));
        QCOMPARE(reported, QList<QUuid>{first.id});
        QCOMPARE(m_model->currentVideoId(), first.id.toString(QUuid::WithoutBraces));
        // The length comes from an encoded file, so it is compared with a tolerance instead of
        // exactly.
        QVERIFY(std::abs(m_model->duration() - 2.0) < 0.1);

        const QString broken = m_dir.filePath(QStringLiteral("broken.mp4"));
        // The file exists and has a size, so the failure comes from its content and not from a
        // missing path.
        QVERIFY(makeSparseFile(broken, 4096, QByteArray("garbage")));
        QVERIFY(finishes(m_model->loadVideo(makeVideo(QStringLiteral("broken"), broken))));
        // The engine's own message is shown behind a prefix, unlike the video without a path,
        // where the same words appear alone.
        QCOMPARE(m_model->errorMessage(), QStringLiteral("播放失败：无效的视频文件路径"));
        // The engine dropped the first file for it: no video is current.
        QVERIFY(!m_model->hasVideo());
        // The broken file did not add an id: videoLoaded is not a signal that a load merely ended.
        QCOMPARE(reported.size(), 1);
        QVERIFY(!m_model->isLoading());
        // Later mirrored copies of the engine's state must not wipe the error.
        emit m_model->playerService()->stateChanged();
        // Handlers that are queued rather than called directly run here, before the error is
        // looked at again.
        QCoreApplication::processEvents();
        QCOMPARE(m_model->errorMessage(), QStringLiteral("播放失败：无效的视频文件路径"));

        const VideoItem second = makeVideo(QStringLiteral("B"), m_second);
        QVERIFY(finishes(m_model->loadVideo(second)));
        QVERIFY(!m_model->hasError());
        QCOMPARE(reported, (QList<QUuid>{first.id, second.id}));
        // For a video with a file the title expected is that of second.mp4, not the "B" passed to
        // makeVideo().
        QCOMPARE(m_model->videoTitle(), QStringLiteral("second"));
    }

    void playerFailuresArePublished()
    {
        // No video is loaded yet, so both the seek and the play request must fail, and the second
        // message replaces the first.
        m_model->seek(1.0);
        QCOMPARE(m_model->errorMessage(), QStringLiteral("跳转失败"));
        m_model->togglePlayPause();
        QCOMPARE(m_model->errorMessage(), QStringLiteral("找不到视频文件"));
        QVERIFY(finishes(m_model->loadVideo(makeVideo(QStringLiteral("A"), m_first))));
        // The end itself is a valid position: seeking to the full duration raises no error and
        // gives a progress of exactly 1.
        m_model->seek(m_model->duration());
        QVERIFY(!m_model->hasError());
        QCOMPARE(m_model->progress(), 1.0);
        // The texts the control row shows follow the engine, with their change signals.
        QSignalSpy timeChanged(m_model.get(), &PlayerViewModel::currentTimeChanged);
        m_model->seek(1.5);
        // The spy was attached after the seek to the end, so what it holds comes from the seek to
        // 1.5.
        QVERIFY(!timeChanged.isEmpty());
        // Seconds are cut off, not rounded: 1.5 shows as "00:01".
        QCOMPARE(m_model->currentTimeText(), QStringLiteral("00:01"));
        QCOMPARE(m_model->durationText(), QStringLiteral("00:02"));
    }

    // Which subtitles a newly current video gets.
    void subtitleDecision_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("expectedCue");
        QTest::addColumn<bool>("expectedEnabled");
        // This video has segments as well, so the row proves that stored subtitles win over
        // generating new ones. They also bring their own flag, here off, whereas generated
        // subtitles switch themselves on.
        QTest::newRow("stored, shown in the global style") << true << "segments"
                                                           << "stored line" << false;
        QTest::newRow("generated from segments") << false << "segments"
                                                 << "hello" << true;
        QTest::newRow("empty transcript") << false << "empty"
                                          << "" << false;
        QTest::newRow("no transcript") << false << "none"
                                       << "" << false;
    }
    void subtitleDecision()
    {
        QFETCH(bool, stored);
        QFETCH(QString, transcript);
        QFETCH(QString, expectedCue);
        QFETCH(bool, expectedEnabled);
        VideoItem video = makeVideo(QStringLiteral("A"), m_first);
        if (transcript == QLatin1String("segments"))
            video.transcript = transcriptWith({{0.0, QStringLiteral("hello")}, {1.5, QStringLiteral("world")}});
        else if (transcript == QLatin1String("empty"))
            video.transcript = transcriptWith({}, QStringLiteral(""));
        // Three styles are now in play: red on blue in the row, green on black in the model and
        // the global one in the database. Only the last may show up in the result.
        const SubtitleStyle redOnBlue = style(QStringLiteral("#FF0000"), QStringLiteral("#0000FF"));
        if (stored)
            storeSubtitles(video, storedData(video.id, redOnBlue, false));
        // The player's style is stale: generation must pick up the stored global style.
        m_model->setSubtitleStyle(style(QStringLiteral("#00FF00"), QStringLiteral("#000000")));

        QVERIFY(finishes(m_model->loadVideo(video)));
        finishDatabaseWork();
        // An empty expected cue means that no subtitles at all may turn up, not that a cue with
        // empty text is expected.
        if (expectedCue.isEmpty()) {
            QVERIFY(!m_model->hasSubtitleData());
        } else {
            // Generated subtitles can arrive after the database work is done, so this polls
            // instead of checking once.
            QTRY_VERIFY(m_model->hasSubtitleData());
            const SubtitleData &data = *m_model->currentSubtitleData();
            QCOMPARE(data.cues.first().text, expectedCue);
            QCOMPARE(data.style.fontColor, m_global.fontColor);
            QCOMPARE(data.style.backgroundColor, m_global.backgroundColor);
            QCOMPARE(m_model->subtitleBackgroundColor(), m_global.backgroundColor);
            const DefaultSubtitleService cues;
            // 0.5 lies in the first cue of either source, which runs from 0 to 1. 30 lies behind
            // every cue, the last segment ending at 2.5, and must find nothing.
            QCOMPARE(cues.cue(0.5, data).value_or(SubtitleCue()).text, expectedCue);
            QVERIFY(!cues.cue(30, data));
        }
        QCOMPARE(m_model->subtitleEnabled(), expectedEnabled);
        // The stored row keeps its own style; generated subtitles are not stored here.
        QCOMPARE(storedSubtitles(video.id).has_value(), stored);
        if (stored)
            QCOMPARE(storedSubtitles(video.id)->style.fontColor, QStringLiteral("#FF0000"));
    }

    // The log tells which way the subtitles came and in which style, before and after.
    void subtitleLoadLogLines_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("expected"); // after the two opening lines
        // The stale pair matches what the test sets on the model before loading, the global pair
        // what init() stored. Seeing one and then the other in the log shows when the style was
        // replaced.
        const QString stale = QStringLiteral("字体颜色: #00FF00, 背景颜色: #000000");
        const QString global = QStringLiteral("字体颜色: #FFFFFF, 背景颜色: #80808080");
        QTest::newRow("stored") << "stored"
                                << QStringList{"🗄️ [PlayerViewModel] 从数据库加载字幕数据:",
                                               "   数据库样式 - 字体颜色: #FF0000, 背景颜色: #0000FF",
                                               "📖 [PlayerViewModel] 数据库中的全局样式:",
                                               "   全局样式 - " + global,
                                               "🔄 [PlayerViewModel] subtitleStyle 属性被设置:",
                                               "   新样式 - " + global,
                                               "✅ [PlayerViewModel] 已更新字幕数据为用户的自定义样式"};
        // The stale style is logged first because generation begins with it; the stored one is
        // noticed and set before success is reported.
        QTest::newRow("generated")
            << "segments"
            << QStringList{"📝 [PlayerViewModel] 即时生成字幕数据:",
                           "   使用的样式 - " + stale,
                           "⚠️ [PlayerViewModel] PlayerViewModel 样式已过期，更新为最新用户样式",
                           "🔄 [PlayerViewModel] subtitleStyle 属性被设置:",
                           "   新样式 - " + global,
                           "✅ [PlayerViewModel] 字幕数据生成成功"};
        QTest::newRow("no transcript") << "none"
                                       << QStringList{
                                              "ℹ️ [PlayerViewModel] 视频无转录内容，不生成字幕数据"};
    }
    void subtitleLoadLogLines()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, expected);
        VideoItem video = makeVideo(QStringLiteral("A"), m_first);
        if (source == QLatin1String("segments"))
            video.transcript = transcriptWith({{0.0, QStringLiteral("hello")}});
        if (source == QLatin1String("stored"))
            storeSubtitles(video,
                           storedData(video.id, style(QStringLiteral("#FF0000"), QStringLiteral("#0000FF")), true));
        m_model->setSubtitleStyle(style(QStringLiteral("#00FF00"), QStringLiteral("#000000")));

        // Capturing starts after setSubtitleStyle(), which logs lines of its own that would
        // otherwise come before the opening ones.
        LogCapture capture;
        QVERIFY(finishes(m_model->loadVideo(video)));
        finishDatabaseWork();
        // Only generation needs this wait. For the other sources the condition is true at once, as
        // their lines are complete when the database work is done.
        QVERIFY(
            QTest::qWaitFor([&] { return source != QLatin1String("segments") || m_model->hasSubtitleData(); }, 30000));
        QStringList lines = capture.finish();
        // The storage's own lines (and their indented details) tell of the reads themselves.
        QStringList own;
        // Remembers whose heading was seen last. A "[SubtitleRepository]" line turns it on, the
        // indented lines below inherit that and are dropped, and the next "[PlayerViewModel]" line
        // turns it off again.
        bool storage = false;
        for (const QString &line : std::as_const(lines)) {
            if (!line.startsWith(QLatin1String("   ")))
                storage = line.contains(QLatin1String("[SubtitleRepository]"))
                    || line.contains(QLatin1String("[SubtitleStyle]"));
            if (!storage)
                own << line;
        }
        lines = own;
        const QStringList opening{
            "🎬 [PlayerViewModel] 开始加载视频 " + video.id.toString(QUuid::WithoutBraces).toUpper() + " 的字幕数据",
            "📊 [PlayerViewModel] 当前 PlayerViewModel 样式 - 字体颜色: #00FF00, 背景颜色: #000000"};
        // The whole list is compared, so an extra, missing or reordered line fails the row.
        QCOMPARE(lines, opening + expected);
    }

    // A generation that ends after the user moved on to another video is dropped; the same
    // result for the video still shown is applied.
    // Whoever asked for an import gets exactly one answer, also when the view model goes first.
    void importAnswersOnce_data()
    {
        QTest::addColumn<bool>("holdDialog");
        QTest::addColumn<bool>("modelGone");
        QTest::newRow("answered at once") << false << false;
        QTest::newRow("answered later") << true << false;
        QTest::newRow("model gone while the dialog is open") << true << true;
    }
    void importAnswersOnce()
    {
        QFETCH(bool, holdDialog);
        QFETCH(bool, modelGone);
        auto importer = std::make_unique<FakeImportService>();
        // Ownership moves into the model, so this pointer is valid only while the model lives. The
        // row that destroys the model does not use it afterwards.
        FakeImportService *dialog = importer.get();
        importer->holdAnswers = holdDialog;
        const VideoItem video = makeVideo(QStringLiteral("picked"), m_first);
        importer->results = {video};
        m_model = makeModel(std::move(importer), std::make_unique<DefaultSubtitleService>());
        QFuture<std::optional<VideoItem>> answer = m_model->importVideo();
        // A dialog that answers at once has already ended the loading state when importVideo()
        // returns; a held one keeps it on.
        QCOMPARE(m_model->isLoading(), holdDialog);
        if (modelGone)
            m_model.reset(); // the dialog goes with it, unanswered
        else if (holdDialog)
            dialog->pending(video);
        QTRY_VERIFY(answer.isFinished());
        // Destroying the model must still complete the future properly: not cancelled, with one
        // result that is nullopt. Whoever waits can then read result() in every row.
        QVERIFY(!answer.isCanceled());
        QCOMPARE(answer.resultCount(), 1);
        QCOMPARE(answer.result().has_value(), !modelGone);
        if (!modelGone) {
            QCOMPARE(answer.result()->id, video.id);
            QVERIFY(!m_model->isLoading());
        }
    }

    void lateGenerationForAnotherVideoIsDropped_data()
    {
        QTest::addColumn<bool>("switched");
        QTest::newRow("still the same video") << false;
        QTest::newRow("another video meanwhile") << true;
    }
    void lateGenerationForAnotherVideoIsDropped()
    {
        QFETCH(bool, switched);
        auto held = std::make_unique<HeldSubtitleService>();
        // Kept to release the results later; the model owns the service from the next line on.
        HeldSubtitleService *subtitles = held.get();
        m_model = makeModel(std::make_unique<FakeImportService>(), std::move(held));
        VideoItem first = makeVideo(QStringLiteral("A"), m_first);
        first.transcript = transcriptWith({{0.0, QStringLiteral("hello")}});
        QVERIFY(finishes(m_model->loadVideo(first)));
        // Generation is requested after the load has finished, so the test waits until the request
        // is really held. Switching earlier could mean that there is no late result to drop.
        QTRY_COMPARE(subtitles->heldCount(), 1);
        if (switched)
            QVERIFY(
                finishes(m_model->loadVideo(makeVideo(QStringLiteral("B"), m_second)))); // before the generation ends
        subtitles->releaseAll();
        // The result's continuation is queued to the view model: let queued work run.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(m_model->hasSubtitleData(), !switched);
        QCOMPARE(m_model->subtitleEnabled(), !switched);
    }

    void toggleSubtitles()
    {
        // With no subtitles to show, the toggle opens the subtitle panel and leaves the subtitles
        // off.
        m_model->toggleSubtitles();
        QVERIFY(m_model->showSubtitlePanel());
        QVERIFY(!m_model->subtitleEnabled());

        VideoItem video = makeVideo(QStringLiteral("A"), m_first);
        storeSubtitles(video, storedData(video.id, m_global, true));
        QVERIFY(finishes(m_model->loadVideo(video)));
        // The flag comes from the stored row, which arrives after the load. Toggling before that
        // would open the panel again.
        QTRY_VERIFY(m_model->subtitleEnabled());
        m_model->toggleSubtitles();
        QVERIFY(!m_model->subtitleEnabled());
        m_model->toggleSubtitles();
        QVERIFY(m_model->subtitleEnabled());
    }

    void styleUpdatesAreSavedAndApplied_data()
    {
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("saved") << false;
        QTest::newRow("save fails, still in effect") << true;
    }
    void styleUpdatesAreSavedAndApplied()
    {
        QFETCH(bool, saveFails);
        // Set after init() has stored the global style, so the database keeps a known older value
        // when the save under test fails.
        if (saveFails)
            m_library->switches.fail(QStringLiteral("saveGlobalSubtitleStyle"));
        VideoItem video = makeVideo(QStringLiteral("A"), m_first);
        storeSubtitles(video, storedData(video.id, m_global, true));
        QVERIFY(finishes(m_model->loadVideo(video)));
        QVERIFY2(!m_model->hasError(), qPrintable(m_model->errorMessage()));
        // The stored subtitles arrive from the database's thread after the load.
        QTRY_VERIFY(m_model->hasSubtitleData());
        // Stored in the background, once: the style is in effect at once whatever the store says.
        auto stored = m_model->updateSubtitleStyle(
            SubtitleStyle{SubtitleStyle::FontSize::xxlarge, QStringLiteral("#FFFF00"), QStringLiteral("#00000000")});
        // Checked before the save is waited for, since the new colour must not depend on its
        // outcome.
        QCOMPARE(m_model->subtitleFontColor(), QStringLiteral("#FFFF00"));
        QTRY_VERIFY(stored.isFinished());
        // The future carries an error text on failure and nullopt on success, so having a value
        // means that the save failed.
        QCOMPARE(stored.result().has_value(), saveFails);
        // The save made by init() uses a repository of its own and does not appear in this count.
        QCOMPARE(m_library->switches.calls().count(QStringLiteral("saveGlobalSubtitleStyle")), 1);
        const auto global = SubtitleRepository(m_library->database()).loadGlobalSubtitleStyle();
        // After a failed save the database still holds the white from init(), while the model goes
        // on showing yellow.
        QCOMPARE(global->fontColor, saveFails ? m_global.fontColor : QStringLiteral("#FFFF00"));
        QCOMPARE(m_model->subtitleFontColor(), QStringLiteral("#FFFF00"));
        QCOMPARE(m_model->subtitleFontSize(), 24);
        QVERIFY(m_model->hasSubtitleData());
        // The subtitles already loaded carry a copy of the style, which has to change along with
        // the model's own.
        QCOMPARE(m_model->currentSubtitleData()->style.backgroundColor, QStringLiteral("#00000000"));

        // Writes the style in effect as JSON to the application settings, apart from the database,
        // so it works in the failing row too.
        m_model->saveSubtitleStyleToSettings();
        const auto saved =
            QJsonDocument::fromJson(QSettings().value(QStringLiteral("SavedSubtitleStyle")).toByteArray());
        QCOMPARE(saved.object().value(QStringLiteral("fontColor")).toString(), QStringLiteral("#FFFF00"));

        // The default style given back is applied and stored like any other.
        m_model->updateSubtitleStyle(SubtitleStyle::defaultStyle());
        QCOMPARE(m_model->subtitleFontSize(), 16);
        QCOMPARE(m_model->subtitleFontColor(), QStringLiteral("#FFFFFF"));
        QCOMPARE(m_model->subtitleBackgroundColor(), QStringLiteral("#00000080"));
        QVERIFY(m_model->hasSubtitleData());
        QCOMPARE(m_model->currentSubtitleData()->style.backgroundColor, QStringLiteral("#00000080"));
        // This save's future was not kept, so the database is polled. In the failing row the check
        // would prove nothing, because the colour from init() is the same white.
        if (!saveFails)
            QTRY_COMPARE(SubtitleRepository(m_library->database()).loadGlobalSubtitleStyle()->fontColor,
                         QStringLiteral("#FFFFFF"));
    }

    // Reads wait their turn on the database's thread (held here, as another process's lock
    // would): a style chosen meanwhile wins over the stored one read after it was asked for,
    // and the subtitles of a video left before their read's turn are not read at all.
    void editsAndSwitchesWhileReadsWait()
    {
        // Taken before the model is created, so that even its first read of the global style is
        // still waiting when the user's choice is made.
        kvtest::HeldDatabaseThread held(m_library->database().dbQueue());
        auto model = makeModel(std::make_unique<FakeImportService>(), std::make_unique<DefaultSubtitleService>());
        VideoItem first = makeVideo(QStringLiteral("A"), m_first);
        storeSubtitles(first, storedData(first.id, m_global, true));
        const VideoItem second = makeVideo(QStringLiteral("B"), m_second);
        // Forgets the calls made during setup; the list compared at the end covers this model's
        // work only.
        m_library->switches.clearCalls();
        // Neither load is waited for: the second has to overtake the first while the database is
        // still held.
        model->loadVideo(first);
        model->loadVideo(second);
        const SubtitleStyle chosen = style(QStringLiteral("#ABCDEF"), QStringLiteral("#00000000"));
        QFuture<std::optional<QString>> saved = model->updateSubtitleStyle(chosen);
        QCOMPARE(model->subtitleFontColor(), chosen.fontColor);
        QVERIFY(kvtest::roundTripThroughQueue());
        QVERIFY(!saved.isFinished());

        held.release();
        // The fallback text tells a save that never finished from one that succeeded, which yields
        // nullopt.
        QCOMPARE(kvtest::resultOf(saved, std::optional<QString>(QStringLiteral("not finished"))), std::nullopt);
        // The second video's subtitles are read once its file has opened (off this thread).
        QTRY_COMPARE(model->currentVideoId(), second.id.toString(QUuid::WithoutBraces));
        finishDatabaseWork();
        QCOMPARE(model->subtitleFontColor(), chosen.fontColor);
        QVERIFY(!model->hasSubtitleData());
        QStringList calls = m_library->switches.calls();
        // The calls are sorted because the test does not fix their order. What counts is that
        // fetchSubtitleData appears once: a read for the first video as well would make it two.
        calls.sort();
        QCOMPARE(calls, (QStringList{"fetchSubtitleData", "loadGlobalSubtitleStyle", "saveGlobalSubtitleStyle"}));
    }

    // Only data for the current video is adopted, and only from the right kind of object.
    void generatedSubtitlesNotification_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("adopted");
        QTest::newRow("current video") << "current" << true;
        QTest::newRow("another video") << "other" << false;
        QTest::newRow("another kind of object") << "text" << false;
        QTest::newRow("no current video") << "nothing loaded" << false;
    }
    void generatedSubtitlesNotification()
    {
        QFETCH(QString, sender);
        QFETCH(bool, adopted);
        const VideoItem video = makeVideo(QStringLiteral("A"), m_first);
        if (sender != QLatin1String("nothing loaded"))
            QVERIFY(finishes(m_model->loadVideo(video)));
        // The random id goes into both the notification and its data, so the two agree and only
        // the mismatch with the current video can cause the refusal.
        const QUuid target = sender == QLatin1String("other") ? QUuid::createUuid() : video.id;
        SubtitleData data = storedData(target, style(QStringLiteral("#123456"), QStringLiteral("#654321")), true);
        const QVariant object = sender == QLatin1String("text")
            ? QVariant(QStringLiteral("subtitles"))
            : QVariant::fromValue(SubtitleDataNotification{target, data});
        NotificationCenter::instance().post(subtitleDataGeneratedNotification, object);
        // The stored subtitles asked for by the load come back after it: older than what was adopted.
        finishDatabaseWork();
        QCOMPARE(m_model->hasSubtitleData(), adopted);
        QCOMPARE(m_model->subtitleEnabled(), adopted);
        // A refused notification must leave the style alone too, so the global font colour is
        // still in effect.
        QCOMPARE(m_model->subtitleFontColor(), adopted ? QStringLiteral("#123456") : m_global.fontColor);
    }
};

// The class uses Q_OBJECT inside a source file, so the moc output has to be included after its
// definition for the test to link.
KV_APP_TEST_MAIN(TestPlayerViewModel)
#include "tst_player_view_model.moc"
