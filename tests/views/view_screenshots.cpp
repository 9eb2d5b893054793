// Saves screenshots of the main window's views in their states, for a look by eye:
//   xvfb-run -a -s "-screen 0 1600x900x24" view_screenshots OUT_DIR zh-Hans|en [failures]
// With "failures" only the study panels after a failure are shot (a 1440 x 900 screen gives
// the default 1296 x 810 window).
// Not a test: it asserts nothing.

#include "DatabaseWork.h"
#include "Fifo.h"
#include "LiveWindow.h"
#include "TestSupport.h"
#include "app/LocalizationService.h"
#include <QProcess>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlProperty>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQml/qqml.h>

#include <cstdio>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>

// Drives a live main window through a fixed sequence of states and saves a PNG of each one, so
// that a person can judge the look. Main builds a temporary clip and the window, then either hands
// over to the failure run or walks through library, player, dialogs, panels, transcript and
// settings. Each step changes state through the view models or with synthetic mouse and key
// events, waits for the asynchronous result, and then shoots. The steps share one window, so each
// relies on the state left by the one before and closes its dialogs, errors and hovers before the
// next shot. Missing items and timeouts mostly cause a warning, after which the run goes on.
Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

using namespace kv;

namespace {

// Couples the window with the output folder and turns item names into input events. It keeps only
// a reference to the window, so the window must outlive it.
class Shooter
{
public:
    Shooter(test::LiveWindow &live, QString dir)
        : m_live(live)
        , m_dir(std::move(dir))
    { }

    void shot(const QString &name, int settle = 500)
    {
        // The wait runs the event loop, so animations, delayed tooltips and bindings can finish
        // before the grab. Callers pass a longer settle time where the state needs it.
        QTest::qWait(settle);
        // The name becomes the file name, so "failed-run" is saved as failed-run.png in the output
        // folder, and a second shot under the same name replaces the first.
        m_live.grab().save(m_dir + u'/' + name + QStringLiteral(".png"));
    }
    QPoint centre(const QString &item) const
    {
        QQuickItem *found = m_live.item(item);
        if (!found) {
            qWarning("no item %s", qPrintable(item));
            // A missing item gives the point (0, 0), so a click or hover after the warning lands
            // in the window's top-left corner instead of stopping the run.
            return {};
        }
        return m_live.sceneRect(found).center().toPoint();
    }
    void click(const QString &item, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(m_live.window(), button, {}, centre(item));
    }
    void hover(const QString &item) { QTest::mouseMove(m_live.window(), centre(item)); }
    void key(Qt::Key key) { QTest::keyClick(m_live.window(), key); }

private:
    test::LiveWindow &m_live;
    QString m_dir;
};

// Waits for a state the next screenshot needs; says so when it never comes.
void waitFor(const std::function<bool()> &ready, const char *what)
{
    // The condition is polled for up to 10 seconds while events are processed. A timeout only
    // warns, so the following shot is still taken and may show an unfinished state.
    if (!QTest::qWaitFor(ready, 10000))
        qWarning("gave up waiting for %s", what);
}

// A summary the provider refuses (401) and a chat whose messages the full disk refuses.
void shootFailures(test::LiveWindow &live, Shooter &s, const QString &clip)
{
    AppState &state = live.state();
    test::StudyViewModels &study = live.study();
    kvtest::resultOf(state.createProject(QStringLiteral("线性代数 Linear Algebra"), {}));
    VideoItem video = live.addVideo(QStringLiteral("第一讲 方程组的几何解释"), clip);
    Transcript transcript;
    transcript.id = QUuid::createUuid();
    transcript.videoID = video.id;
    transcript.segments = {
        {QUuid::createUuid(), 0, 4, QStringLiteral("今天我们讲方程组的几何解释。"), 0.9, std::nullopt}};
    transcript.createdAt = transcript.updatedAt = QDateTime::currentDateTime();
    video.transcript = transcript;
    state.updateVideo(video);
    // The provider and its key are set before the settings are loaded. The key's answer arrives
    // later, which is why the summary is requested only after keyringAnswered.
    study.services.configure(ModelProvider::deepseek);
    study.services.secrets.item = QStringLiteral("sk-test-0123456789");
    study.settings.loadSettings();
    // The reply must be in place before the button is clicked, since the click starts the request.
    study.services.server.status = 401;
    study.services.server.body =
        R"json({"error":{"message":"Authentication Fails (no such user)","type":"authentication_error","param":null,"code":"invalid_request_error"}})json";
    state.selectVideo(video.id);
    waitFor([&] { return study.settings.keyringAnswered(); }, "the key");
    s.click(QStringLiteral("tab_summary"));
    QTest::qWait(300);
    s.click(QStringLiteral("generateButton"));
    waitFor([&] { return study.summary.hasError(); }, "the refused summary");
    s.shot(QStringLiteral("failed-summary"), 800);
    // A transport failure: the answer's connection closes before its end.
    const QString refused = study.summary.errorMessage();
    // The first error may still be showing when the second request starts, so waiting for hasError
    // alone could end at once. Comparing the message with the saved one shows that the new failure
    // has arrived.
    study.services.server.mode = LoopbackHttpServer::Mode::CutShort;
    s.click(QStringLiteral("generateButton"));
    waitFor([&] { return study.summary.hasError() && study.summary.errorMessage() != refused; }, "the cut summary");
    s.shot(QStringLiteral("failed-summary-network"), 800);
    // Back to complete replies, otherwise the chat below would fail in transport rather than when
    // it is saved.
    study.services.server.mode = LoopbackHttpServer::Mode::Respond;

    // Another process keeps the database locked past the busy timeout while the question
    // and its answer are saved.
    study.services.server.status = 200;
    study.services.server.body =
        test::chatCompletionsAnswer(QStringLiteral("方程组的每一行是一条直线，解就是这些直线的交点。"));
    QProcess holder;
    holder.start(QStringLiteral(KV_LOCK_HOLDER), {live.database().filePath(), QStringLiteral("20000")});
    // The first output from the helper process is the sign that it is running, so the question is
    // sent only after that.
    if (!holder.waitForReadyRead(10000))
        qWarning("the lock holder did not start");
    study.chat.sendMessage(QStringLiteral("这一讲的核心是什么？"));
    // Two rows are the question and its answer. The loading flag is checked too, because the
    // answer's row may exist while it is still being filled.
    waitFor([&] { return study.chat.messages()->rowCount() == 2 && !study.chat.isLoading(); }, "the answer");
    s.shot(QStringLiteral("failed-chat-save"), 800);
    // The helper has to end before the transcript is stored below, since that write needs the same
    // database.
    holder.waitForFinished(30000);

    // A run that fails (no Whisper model here) on a video with a stored transcript.
    TranscriptViewModel &panel = study.transcript;
    study.transcriptRepository.replaceTranscript(transcript, video.id);
    state.selectVideo(video.id);
    s.click(QStringLiteral("tab_transcript"));
    // The stored transcript has one segment, so the panel must show exactly one before the failing
    // run starts; otherwise the shot could miss the text that should stay visible.
    waitFor([&] { return panel.segments().size() == transcript.segments.size(); }, "the stored transcript");
    panel.startTranscription();
    waitFor([&] { return !panel.failure().isEmpty() && !panel.isTranscribing(); }, "the failed run");
    s.shot(QStringLiteral("failed-run"), 800);

    // Another video, then one whose file is gone: the load fails.
    PlayerViewModel &player = live.player();
    const VideoItem other = live.addVideo(QStringLiteral("第二讲 矩阵消元"), clip);
    state.selectVideo(other.id);
    // The identifier is compared without braces because QUuid's default text form has them and
    // would not match. The loading check is needed as well, since the identifier can change before
    // the load ends.
    waitFor([&] { return player.currentVideoId() == other.id.toString(QUuid::WithoutBraces) && !player.isLoading(); },
            "the second video");
    const QString goneFile = QFileInfo(clip).dir().filePath(QStringLiteral("gone.mp4"));
    QFile::copy(clip, goneFile);
    const VideoItem gone = live.addVideo(QStringLiteral("第三讲 乘法和逆矩阵（文件已移走）"), goneFile);
    // The file exists while the video is added and disappears before it is selected, so it is the
    // load that fails and not the adding.
    QFile::remove(goneFile);
    state.selectVideo(gone.id);
    waitFor([&] { return player.hasError() && !player.isLoading(); }, "the failed load");
    s.shot(QStringLiteral("failed-load"), 800);
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before the application object and the window, so that nothing created here looks up
    // the user's folders before they are redirected.
    kv::test::isolateUserFolders();
    QApplication app(argc, argv);
    test::prepareApplication(app);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kelvarion-shots");
    const QString language = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("zh-Hans");
    // Creates missing parent folders too; saving an image does not create its folder.
    QDir().mkpath(dir);
    LocalizationService::shared().setLanguage(language);

    // Declared before the window and therefore destroyed after it, so the media files exist for as
    // long as the player may use them.
    QTemporaryDir media;
    const QString clip = test::makeMedia(media.path(), QStringLiteral("lecture.mp4"), {.seconds = 4});
    test::LiveWindow live(
        SubtitleStyle{SubtitleStyle::FontSize::large, QStringLiteral("#000000"), QStringLiteral("#FFFF99")});
    // A window that does not load is the one case that ends with a non-zero exit code; failed
    // waits and missing items still end with 0.
    if (!live.load())
        return 1;
    Shooter s(live, dir);
    if (argc > 3 && QByteArray(argv[3]) == "failures") {
        shootFailures(live, s, clip);
        return 0;
    }
    s.shot(QStringLiteral("01-empty-library"), 1000);

    AppState &state = live.state();
    kvtest::resultOf(state.createProject(QStringLiteral("Machine Learning"),
                                         QStringLiteral("A description long enough to be cut at the end of the row")));
    // A name with markup shows whether the row prints the tags as text or interprets them.
    kvtest::resultOf(state.createProject(QStringLiteral("<b>Bold</b> <img src=\"http://127.0.0.1:9/x.png\">"), {}));
    kvtest::resultOf(
        state.createProject(QStringLiteral("线性代数 Linear Algebra"), QStringLiteral("MIT 18.06 课程笔记")));
    const VideoItem playing =
        live.addVideo(QStringLiteral("第一讲 方程组的几何解释"), clip, QStringLiteral("字幕 Subtitle"), 0.2, 3.6);
    VideoItem running = live.addVideo(QStringLiteral("第二讲 矩阵消元 with a title far too long for its row"), clip);
    VideoItem failed = live.addVideo(QStringLiteral("第三讲 乘法和逆矩阵"), clip);
    VideoItem missing = live.addVideo(QStringLiteral("第四讲 (no file)"), {});
    // The three progress values test the edges of the 0 to 1 range: 0.999 would round to 100
    // percent while still running, 1.2 lies above the range and -0.3 below it.
    running.status = TranscriptionStatus::inProgress;
    running.progress = 0.999;
    failed.status = TranscriptionStatus::failed;
    failed.progress = 1.2;
    missing.status = TranscriptionStatus::notStarted;
    missing.progress = -0.3;
    // The items are local copies, so the changed status and progress reach the list only through
    // updateVideo.
    for (const VideoItem &video : {running, failed, missing})
        state.updateVideo(video);

    state.selectVideo(playing.id);
    PlayerViewModel &player = live.player();
    waitFor([&] { return player.duration() > 0 && player.hasSubtitleData(); }, "the clip and its subtitles");
    player.setSubtitleEnabled(true);
    player.togglePlayPause();
    // Stops at a moment just past 1.2, which lies between the 0.2 and 3.6 given with the subtitle
    // text and well before the end of the 4-second clip.
    waitFor([&] { return player.currentTime() > 1.2; }, "playback");
    // The call is a toggle, so the pair must stay balanced: the first starts playback and this one
    // pauses it, which keeps the position still for the shot.
    player.togglePlayPause();
    s.shot(QStringLiteral("02-playing-with-subtitles"), 800);

    s.hover(QStringLiteral("videoRow_") + failed.id.toString(QUuid::WithoutBraces));
    QQuickItem *failedRow = live.item(QStringLiteral("videoRow_") + failed.id.toString(QUuid::WithoutBraces));
    if (failedRow) {
        const QRectF r = live.sceneRect(failedRow);
        // The second move goes to a point 28 pixels in from the row's right edge and 28 below its
        // top. A row with its right edge at 400 and its top at 100 gives (372, 128).
        QTest::mouseMove(live.window(), QPoint(int(r.right()) - 28, int(r.top()) + 28));
    }
    s.shot(QStringLiteral("03-row-states-and-tooltip"), 1200);
    // Moves the pointer off the row, so its hover look and tooltip do not stay in the next shots.
    QTest::mouseMove(live.window(), QPoint(5, 300));

    state.setShowLeftPanels(false);
    s.shot(QStringLiteral("04-left-panels-off"));
    state.setShowRightPanel(false);
    s.shot(QStringLiteral("05-both-panels-off"));
    // The right panel is still hidden here, so showing the left ones again gives the remaining
    // combination of the two switches.
    state.setShowLeftPanels(true);
    s.shot(QStringLiteral("06-right-panel-off"));
    state.setShowRightPanel(true);

    s.click(QStringLiteral("newProjectButton"));
    live.sidebar().setNewProjectName(QStringLiteral("物理 Physics"));
    s.shot(QStringLiteral("07-new-project-dialog"));
    s.key(Qt::Key_Escape);
    live.sidebar().resetNewProjectForm();

    // Taking the first element needs a non-empty list, which the projects created above provide.
    const QString firstProject = state.projects().constFirst().id.toString(QUuid::WithoutBraces);
    s.click(QStringLiteral("projectRow_") + firstProject, Qt::RightButton);
    s.shot(QStringLiteral("08-project-context-menu"));
    s.key(Qt::Key_Escape);
    live.sidebar().editProject(firstProject);
    s.shot(QStringLiteral("09-edit-project-dialog"));
    live.sidebar().dismissEditProjectDialog();
    QTest::qWait(300);
    // Opens the dialog by its flag alone, without editProject choosing a project first, which
    // brings up its error state. The wait before it lets the earlier dialog finish closing.
    live.sidebar().setShowEditProjectDialog(true);
    s.shot(QStringLiteral("10-edit-project-error"));
    live.sidebar().dismissEditProjectDialog();
    QTest::qWait(300);

    s.click(QStringLiteral("projectRow_") + firstProject, Qt::RightButton);
    QTest::qWait(400);
    QQuickItem *row = live.item(QStringLiteral("projectRow_") + firstProject);
    if (QObject *menu = row ? row->property("contextMenu").value<QObject *>() : nullptr) {
        QQuickItem *deleteItem = nullptr;
        // Index 2 is the menu's third entry, as itemAt counts from zero. If the call fails or
        // there is no such entry, the pointer stays null and the click is skipped.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, deleteItem), Q_ARG(int, 2));
        if (deleteItem)
            QTest::mouseClick(live.window(), Qt::LeftButton, {}, live.sceneRect(deleteItem).center().toPoint());
    }
    s.shot(QStringLiteral("11-delete-alert"));
    // Dismisses the alert without confirming it, so the project stays for the later steps.
    s.key(Qt::Key_Escape);

    player.setShowSubtitleColorPanel(true);
    s.shot(QStringLiteral("12-style-popover"), 800);
    if (QQuickItem *sections = live.item(QStringLiteral("subtitleSections"))) {
        // Scrolls to the bottom: content 900 high in a view 500 high gives an offset of 400.
        sections->setProperty("contentY", sections->property("contentHeight").toDouble() - sections->height());
        s.shot(QStringLiteral("12b-style-popover-scrolled"));
    }
    // Turned off while the popover is open, to show its disabled look, and turned on again
    // afterwards for the later shots.
    player.setSubtitleEnabled(false);
    s.shot(QStringLiteral("13-style-popover-subtitles-off"));
    player.setShowSubtitleColorPanel(false);
    player.setSubtitleEnabled(true);

    state.selectVideo(running.id);
    waitFor([&] { return player.currentVideoId() == running.id.toString(QUuid::WithoutBraces) && !player.isLoading(); },
            "the second video");
    player.setShowSubtitlePanel(true);
    s.hover(QStringLiteral("subtitleControlButton"));
    s.shot(QStringLiteral("14-floating-panel-and-hint"), 1200);
    player.setShowSubtitlePanel(false);
    QTest::mouseMove(live.window(), QPoint(5, 300));

    // The angle brackets in the text show whether the card displays them literally or drops them
    // as markup.
    player.setError(QStringLiteral("无法加载视频：<文件已损坏>"));
    s.shot(QStringLiteral("15-error-card"));
    player.setError(std::nullopt);

    // A load that fails (the file is gone): the card offers to retry it.
    VideoItem gone = running;
    // A new identifier makes this a different video from the one it was copied from. It goes
    // straight to the player and is never added to the library, and its path names a file that was
    // never created.
    gone.id = QUuid::createUuid();
    gone.fileURL = QUrl::fromLocalFile(media.filePath(QStringLiteral("gone.mp4")));
    player.loadVideo(gone);
    waitFor([&] { return player.canRetry() && !player.isLoading(); }, "the failed load");
    s.shot(QStringLiteral("15b-failed-load"));
    state.selectVideo(running.id);
    waitFor([&] { return player.currentVideoId() == running.id.toString(QUuid::WithoutBraces) && !player.isLoading(); },
            "the second video again");

    // A run that fails (no Whisper model here) on a video with a long title and no transcript:
    // the start screen says why.
    TranscriptViewModel &transcript = live.study().transcript;
    waitFor([&] { return !transcript.isTranscribing(); }, "an idle transcript panel");
    // The button is looked up first because the panel may not be showing its start screen;
    // clicking a missing item would hit the window's corner.
    if (live.item(QStringLiteral("startButton")))
        s.click(QStringLiteral("startButton"));
    waitFor([&] { return !transcript.failure().isEmpty() && !transcript.isTranscribing(); }, "the failed run");
    s.shot(QStringLiteral("16-failed-run-start-screen"));

    // The same on a video with a stored transcript: it stays, with the reason above it.
    VideoItem withTranscript = playing;
    Transcript stored;
    stored.id = QUuid::createUuid();
    stored.videoID = playing.id;
    // Each line lasts 7 seconds and starts 7.5 after the previous one, leaving a gap of 0.5: the
    // second runs from 7.5 to 14.5 and the third starts at 15. Both %1 marks take the same number.
    for (int i = 0; i < 8; ++i) {
        stored.segments.append({QUuid::createUuid(), i * 7.5, i * 7.5 + 7,
                                QStringLiteral("第 %1 句：已保存的转录文本 stored line %1").arg(i + 1), 0.9,
                                std::nullopt});
    }
    stored.createdAt = stored.updatedAt = QDateTime::currentDateTime();
    // The transcript goes into the repository and into the video item before the video is
    // selected, so both agree when the panel loads it.
    live.study().transcriptRepository.replaceTranscript(stored, playing.id);
    withTranscript.transcript = stored;
    withTranscript.status = TranscriptionStatus::done;
    state.updateVideo(withTranscript);
    state.selectVideo(playing.id);
    waitFor([&] { return transcript.segments().size() == stored.segments.size(); }, "the stored transcript");
    transcript.startTranscription();
    waitFor([&] { return !transcript.failure().isEmpty() && !transcript.isTranscribing(); }, "the second failed run");
    s.shot(QStringLiteral("17-failed-run-stored-transcript"));

    // The settings window, on its general and its AI page.
    state.setShowingSettings(true);
    s.shot(QStringLiteral("18-settings-general"), 800);
    s.click(QStringLiteral("category_1"));
    s.shot(QStringLiteral("19-settings-ai"), 800);
    s.click(QStringLiteral("category_2"));
    s.shot(QStringLiteral("20-settings-about"), 800);
    // Tab round the window until OK holds the keyboard.
    for (int i = 0; i < 40; ++i) {
        // Looked up again on each pass, since focus moves after every Tab. The limit of 40 ends
        // the loop even if the button never gets focus, and the shot is then taken anyway.
        QQuickItem *ok = live.item(QStringLiteral("settingsOkButton"));
        if (ok && ok->hasActiveFocus())
            break;
        s.key(Qt::Key_Tab);
    }
    s.shot(QStringLiteral("21-settings-ok-focused"));
    state.setShowingSettings(false);
    QTest::qWait(400);

    // A video whose file does not open yet (a pipe nobody writes to): the player names it and
    // says it is opening it, while the panels are already about it.
    const QString pipe = media.filePath(QStringLiteral("share.mp4"));
    // Without a pipe there is nothing that stays unopened, so the whole step and its shot are
    // skipped.
    if (kvtest::makeFifo(pipe)) {
        const VideoItem held = live.addVideo(QStringLiteral("第二讲 共享盘上的视频"), pipe);
        state.selectVideo(held.id);
        // A fixed wait, because the opening state has no end to wait for: opening a pipe for
        // reading blocks until a writer appears.
        s.shot(QStringLiteral("22-opening-a-held-file"), 1500);
        // Lets the blocked open finish before another video is selected and before the window and
        // the temporary folder go away.
        kvtest::releaseFifo(pipe);
        state.selectVideo(playing.id);
        QTest::qWait(800);
    }

    // A column resized as a drag of its divider does; its width reaches the settings 2 s later.
    if (QQuickItem *column = live.item(QStringLiteral("projectListColumn"))) {
        // The preferred width is an attached property, so the QML context is needed to resolve the
        // SplitView name from the item's imports.
        QQmlProperty(column, QStringLiteral("SplitView.preferredWidth"), qmlContext(column)).write(300);
        // Waits half a second longer than the 2-second delay of the save, so the value printed
        // below is the new width.
        QTest::qWait(2500);
        std::printf("splitView_projectWidth in the settings: %s\n",
                    qPrintable(QSettings().value(QStringLiteral("splitView_projectWidth")).toString()));
    }
    return 0;
}
