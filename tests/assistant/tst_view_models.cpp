/*
 * Drives the chat, summary and settings view models from outside and checks what they show, what
 * they store and what they send. init() gives every test row a new fixture, database file and
 * project; a test then adds videos, calls start() for the application state, connects a view model
 * to it and selects a video. Answers come from a loopback server, which can hold them back so that
 * a test can act while a request is pending. Database work runs on its own thread, so results are
 * read after finishDatabaseWork() or polled for with the QTRY macros.
 */
#include "AssistantFixtures.h"
#include "DatabaseWork.h"
#include "LogCapture.h"
#include "ProductionState.h"
#include "TestSupport.h"

#include "app/AppState.h"
#include "app/LocalizationService.h"
#include "assistant/AIChatService.h"
#include "assistant_vm/AIChatViewModel.h"
#include "assistant_vm/SettingsViewModel.h"
#include "assistant_vm/SummaryViewModel.h"
#include "database/AppDatabase.h"
#include "database/Connection.h"
#include "database/RecordIO.h"
#include "database/ChatRepository.h"
#include "database/ProjectRepository.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QJsonObject>
#include <QAbstractItemModelTester>
#include <QSettings>
#include <QSignalSpy>
#include <QTranslator>

#include <atomic>

using namespace kv;
using namespace kv::test;

namespace {

// Segments last 4 seconds and start 5 apart, so the third runs from 10 to 14. The casts are needed
// because brace initialisation refuses to narrow an int variable to double. The video id is left
// for addVideo() to fill, and an empty list gives a transcript without segments.
Transcript transcriptOf(const QStringList &texts)
{
    Transcript t;
    t.id = QUuid::createUuid();
    for (int i = 0; i < texts.size(); ++i)
        t.segments.append({QUuid::createUuid(), double(i * 5), double(i * 5 + 4), texts[i], 0.9, std::nullopt});
    t.language = QStringLiteral("zh-CN");
    t.createdAt = t.updatedAt = QDateTime::currentDateTimeUtc();
    return t;
}

// Holds one overview line, two key points with different list markers and one action, which the
// summary tests expect back without headings or markers.
const QByteArray templateAnswer =
    QStringLiteral("## 核心摘要\n这是一节关于光合作用的课。\n## 关键要点\n- 叶绿体吸收光\n1. "
                   "产生氧气\n## 行动建议\n- 画一张示意图")
        .toUtf8();

// How often the repositories below were read, and how often after they had been let go.
struct RepositoryWatch
{
    // Atomic because the repositories are read, and may be destroyed, on the database's thread
    // while the test looks at the values on its own.
    std::atomic<int> reads{0};
    std::atomic<int> readsAfterGone{0};
    std::atomic<bool> gone{false};

    void read()
    {
        ++reads;
        if (gone)
            ++readsAfterGone;
    }
};

// A real repository that reports its reads and its end. The test holds the watch as well, so the
// counts can still be read after the repository is gone.
class WatchedSummaries : public SummaryRepository
{
public:
    WatchedSummaries(AppDatabase &database, std::shared_ptr<RepositoryWatch> watch)
        : SummaryRepository(database)
        , m_watch(std::move(watch))
    { }
    // Runs before the base class is taken down, so the flag is set from the first moment the
    // object can no longer be used.
    ~WatchedSummaries() override { m_watch->gone = true; }
    RepositoryResult<QList<SummaryRecord>> fetchSummaries(const QUuid &videoID) override
    {
        // Noted before the real read, so a read that starts after the destructor has run is
        // counted even if the query itself fails.
        m_watch->read();
        return SummaryRepository::fetchSummaries(videoID);
    }

private:
    std::shared_ptr<RepositoryWatch> m_watch;
};

// The same arrangement for fetchMessages(). The test demands at least one read, so a history
// loaded through another method would fail it instead of passing unseen.
class WatchedChats : public ChatRepository
{
public:
    WatchedChats(AppDatabase &database, std::shared_ptr<RepositoryWatch> watch)
        : ChatRepository(database)
        , m_watch(std::move(watch))
    { }
    ~WatchedChats() override { m_watch->gone = true; }
    RepositoryResult<QList<ChatMessage>> fetchMessages(const QUuid &videoID) override
    {
        m_watch->read();
        return ChatRepository::fetchMessages(videoID);
    }

private:
    std::shared_ptr<RepositoryWatch> m_watch;
};

} // namespace

// The view models over a real database file and the real application state, talking to
// a loopback provider.
class TestViewModels : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFixture> f;
    // Its file lies in the fixture's directory, so the database has to be closed before the
    // fixture goes.
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppState> state;
    // Shared, because the view models and the reads they queue each keep a handle of their own.
    std::shared_ptr<SummaryRepository> summaries;
    std::shared_ptr<ChatRepository> chats;
    std::unique_ptr<AIChatService> chatService;
    QUuid projectId;

    // Writes the video, and the transcript if there is one, straight through the repositories,
    // past the application state. Called before start(), so that the state finds the rows when it
    // loads. The transcript is taken by value because the new video's id is written into it.
    QUuid addVideo(const QString &title, std::optional<Transcript> transcript,
                   TranscriptionStatus status = TranscriptionStatus::completed)
    {
        VideoItem v;
        v.id = QUuid::createUuid();
        v.title = title;
        v.duration = 600;
        v.status = status;
        v.fileURL = QUrl::fromLocalFile(f->dir.filePath(title + QStringLiteral(".mp4")));
        v.createdAt = v.updatedAt = QDateTime::currentDateTimeUtc();
        // QVERIFY leaves the enclosing function with a plain return, which a function returning a
        // value does not allow; the lambda gives it a void one. A failure is recorded, but this
        // helper runs on.
        [&] { QVERIFY(VideoRepository(*db).saveVideo(v, projectId)); }();
        if (transcript) {
            transcript->videoID = v.id;
            [&] { QVERIFY(TranscriptRepository(*db).saveTranscript(*transcript, v.id)); }();
        }
        return v.id;
    }

    // Creates the state over the current database and waits for the project list, which arrives
    // later, before selecting the project made in init(). The returned reference is valid until
    // state is reset or replaced.
    AppState &start()
    {
        state = kvtest::productionState(*db);
        [&] { QTRY_VERIFY(!state->projects().isEmpty()); }();
        state->selectProject(projectId);
        return *state;
    }

    qint64 rowCount(const char *table, const QUuid &videoId)
    {
        // A table name cannot be bound as a parameter, so it is joined into the statement; the
        // video id is bound. The temporary byte array lives until the call that uses its data has
        // returned.
        return *db->read([&](Connection &c) {
            return rows::count(c, (QByteArray("SELECT COUNT(*) FROM ") + table + " WHERE video_id = ?").constData(),
                               uuidToText(videoId));
        });
    }

private slots:
    // Runs before each test and each data row, so nothing stored by one case is visible to the
    // next. The project must exist first, because addVideo() files its videos under projectId.
    void init()
    {
        f = std::make_unique<ServiceFixture>();
        db = std::make_unique<AppDatabase>(f->dir.filePath(QStringLiteral("kelvarion.sqlite")));
        QVERIFY(db->open());
        Project p;
        p.id = projectId = QUuid::createUuid();
        p.name = QStringLiteral("生物");
        p.createdAt = p.updatedAt = QDateTime::currentDateTimeUtc();
        QVERIFY(ProjectRepository(*db).createProject(p));
        summaries = std::make_shared<SummaryRepository>(*db);
        chats = std::make_shared<ChatRepository>(*db);
        // Works on the fixture's summary service, which is why cleanup() drops it before the
        // fixture.
        chatService = std::make_unique<AIChatService>(f->summary, PromptTemplateBuilder(f->lookup()));
        // A made-up key; keyStaysOutOfRefusals() later searches error texts and log lines for it.
        f->secrets.item = QStringLiteral("sk-test-0123456789");
    }

    // The reads and writes the view models handed to the database's thread have run and their
    // answers have been handled here.
    void finishDatabaseWork() { QVERIFY(kvtest::finishDatabaseWork(db->dbQueue())); }

    void cleanup()
    {
        // Work still queued on the database's thread uses the repositories below.
        QVERIFY(db->dbQueue().waitForDone(std::chrono::minutes(1)));
        // Users go before what they use: the state, the service and the repositories first, then
        // the database, and last the fixture that holds the directory, the server and the
        // settings.
        state.reset();
        chatService.reset();
        chats.reset();
        summaries.reset();
        db.reset();
        f.reset();
    }

    // Reads handed to the database's thread own their repositories: the view models that asked,
    // and every other handle on those repositories, may be gone when the reads get their turn
    // (a quit leaves work blocked on the file to the end of the process).
    void queuedWorkOwnsItsRepository()
    {
        const QUuid video = addVideo(QStringLiteral("A"), transcriptOf({QStringLiteral("甲")}));
        AppState &app = start();
        const auto summaryWatch = std::make_shared<RepositoryWatch>();
        const auto chatWatch = std::make_shared<RepositoryWatch>();
        {
            // From here to the end of the block the database's thread is kept busy, so the reads
            // caused by selectVideo() stay queued while both view models are destroyed.
            kvtest::HeldDatabaseThread held(db->dbQueue());
            auto summary =
                std::make_unique<SummaryViewModel>(f->summary, std::make_shared<WatchedSummaries>(*db, summaryWatch),
                                                   db->dbQueue(), f->lookup());
            auto chat = std::make_unique<AIChatViewModel>(*chatService, std::make_shared<WatchedChats>(*db, chatWatch),
                                                          db->dbQueue(), f->lookup());
            summary->setAppState(&app);
            chat->setAppState(&app);
            app.selectVideo(video);
            summary.reset();
            chat.reset();
            // The test's own handles went with the view models, so the repositories are alive now
            // only through the queued work. Work with a mere reference would have let them go, and
            // the flags would be set.
            QVERIFY(!summaryWatch->gone && !chatWatch->gone); // the queued reads hold them
        }
        finishDatabaseWork();
        for (const auto &watch : {summaryWatch, chatWatch}) {
            // Without a read, the check for reads after the end would pass without having tested
            // anything.
            QVERIFY(watch->reads > 0);
            QCOMPARE(watch->readsAfterGone.load(), 0);
            QVERIFY(watch->gone); // let go once the reads are done
        }
    }

    // One text in the two response formats, for three providers, with the same stored row expected
    // from each.
    void summaryIsStoredAsOverviewRow_data()
    {
        QTest::addColumn<ModelProvider>("provider");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("deepseek") << ModelProvider::deepseek
                                  << chatCompletionsAnswer(QString::fromUtf8(templateAnswer));
        QTest::newRow("openai") << ModelProvider::openai << chatCompletionsAnswer(QString::fromUtf8(templateAnswer));
        QTest::newRow("anthropic") << ModelProvider::anthropic << messagesAnswer(QString::fromUtf8(templateAnswer));
    }
    void summaryIsStoredAsOverviewRow()
    {
        QFETCH(ModelProvider, provider);
        QFETCH(QByteArray, answer);
        f->configure(provider);
        f->server.body = answer;
        const QUuid video =
            addVideo(QStringLiteral("光合作用"), transcriptOf({QStringLiteral("植物"), QStringLiteral("阳光")}));
        AppState &app = start();
        SummaryViewModel vm(f->summary, summaries, db->dbQueue(), f->lookup());
        vm.setAppState(&app);
        app.selectVideo(video);
        QVERIFY(vm.hasVideoContent());

        // Loading must be on as soon as the call returns. The answer is handled later by the event
        // loop, which QTRY_VERIFY keeps running.
        vm.generateSummary();
        QVERIFY(vm.isLoading());
        QTRY_VERIFY(!vm.isLoading());
        QVERIFY2(!vm.hasError(), qPrintable(vm.errorMessage()));
        QCOMPARE(vm.overview(), QStringLiteral("这是一节关于光合作用的课。"));
        QCOMPARE(vm.keyPoints(), (QStringList{QStringLiteral("叶绿体吸收光"), QStringLiteral("产生氧气")}));
        QCOMPARE(vm.actionItems(), QStringList{QStringLiteral("画一张示意图")});

        // Read through the repository, not the view model, to show that one row was really
        // written. The selected video in the application state must carry the same overview, and
        // one request must have been enough.
        const auto stored = summaries->fetchSummaries(video);
        QVERIFY(stored);
        QCOMPARE(stored->size(), 1);
        QCOMPARE(stored->first().type, QStringLiteral("overview"));
        QCOMPARE(stored->first().toSummary().overview, vm.overview());
        QVERIFY(app.selectedVideo()->summary);
        QCOMPARE(app.selectedVideo()->summary->overview, vm.overview());
        QCOMPARE(f->server.requests.size(), 1);
    }

    // The answer has blanks in front and a newline at the end, so the expected text shows that it
    // is trimmed before it is shown and stored.
    void chatTurnAddsTwoRows_data()
    {
        QTest::addColumn<ModelProvider>("provider");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("deepseek") << ModelProvider::deepseek << chatCompletionsAnswer(QStringLiteral("  叶绿体。\n"));
        QTest::newRow("openai") << ModelProvider::openai << chatCompletionsAnswer(QStringLiteral("  叶绿体。\n"));
        QTest::newRow("anthropic") << ModelProvider::anthropic << messagesAnswer(QStringLiteral("  叶绿体。\n"));
    }
    void chatTurnAddsTwoRows()
    {
        QFETCH(ModelProvider, provider);
        QFETCH(QByteArray, answer);
        f->configure(provider);
        f->server.body = answer;
        // Four segments are stored so that the preview kept with the question can be seen to stop
        // after three: "一 二 三".
        const QUuid video = addVideo(QStringLiteral("光合作用"),
                                     transcriptOf({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                                   QStringLiteral("四")}));
        AppState &app = start();
        AIChatViewModel vm(*chatService, chats, db->dbQueue(), f->lookup());
        // Follows the model's signals for the rest of the test and reports rows added or removed
        // without proper notice as a test failure.
        QAbstractItemModelTester checker(vm.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.setAppState(&app);
        app.selectVideo(video);

        QVERIFY(vm.sendMessage(QStringLiteral("光在哪里被吸收？")));
        // The question is on screen before any answer; the second row comes only with the reply.
        QCOMPARE(vm.messages()->rowCount(), 1);
        QVERIFY(vm.isLoading());
        QTRY_COMPARE(vm.messages()->rowCount(), 2);
        QVERIFY(!vm.isLoading());
        QVERIFY2(!vm.hasError(), qPrintable(vm.errorMessage()));

        const QList<ChatMessage> shown = vm.messages()->messages();
        QCOMPARE(shown[0].role, ChatRole::user);
        QCOMPARE(shown[0].videoContext->transcriptPreview, QStringLiteral("一 二 三"));
        QCOMPARE(shown[0].videoContext->videoTitle, QStringLiteral("光合作用"));
        QCOMPARE(shown[1].role, ChatRole::assistant);
        QCOMPARE(shown[1].content, QStringLiteral("叶绿体。"));

        // Stored in the order made: the question first.
        finishDatabaseWork();
        const auto stored = chats->fetchMessageRecords(video);
        QVERIFY(stored);
        QCOMPARE(stored->size(), 2);
        QVERIFY(stored->at(0).isUser);
        QVERIFY(stored->at(0).videoContext.has_value());
        QVERIFY(!stored->at(1).isUser);
        QCOMPARE(stored->at(1).content, QStringLiteral("叶绿体。"));
    }

    // A new project selects no video, though the id of the one before stays selected: the
    // chat and the summary of that video go, and the question typed for it with them.
    void aNewProjectShowsNoChatOrSummary()
    {
        f->configure(ModelProvider::deepseek);
        const QUuid video = addVideo(QStringLiteral("光合作用"), transcriptOf({QStringLiteral("一")}));
        // Question and summary are stored beforehand, so both view models have something to lose
        // when the project changes.
        ChatMessage asked{QUuid::createUuid(), ChatRole::user, QStringLiteral("之前的问题"),
                          QDateTime::currentDateTimeUtc(), std::nullopt};
        QVERIFY(chats->saveMessage(asked, video));
        Summary summary;
        summary.id = QUuid::createUuid();
        summary.videoID = video;
        summary.overview = QStringLiteral("概述");
        summary.createdAt = summary.updatedAt = QDateTime::currentDateTimeUtc();
        QVERIFY(summaries->saveSummary(summary, video));
        AppState &app = start();
        AIChatViewModel chat(*chatService, chats, db->dbQueue(), f->lookup());
        SummaryViewModel summaryVm(f->summary, summaries, db->dbQueue(), f->lookup());
        chat.setAppState(&app);
        summaryVm.setAppState(&app);
        app.selectVideo(video);
        QTRY_COMPARE(chat.messages()->rowCount(), 1);
        QVERIFY(summaryVm.hasContent());

        QVERIFY(kvtest::resultOf(app.createProject(QStringLiteral("新项目"), QString())));
        // The selected id alone does not tell whether a video is open: it still names the old one
        // while chat and summary are empty and a new question is refused.
        QCOMPARE(app.selectedVideoID(), std::optional<QUuid>(video));
        QCOMPARE(chat.messages()->rowCount(), 0);
        QVERIFY(!summaryVm.hasContent());
        QVERIFY(!chat.sendMessage(QStringLiteral("新的问题")));
        finishDatabaseWork();
        // The old question is still stored, since clearing the view deletes nothing, and the
        // refused one was not added to it.
        QCOMPARE(rowCount("chat_messages", video), 1);
    }

    // The database refuses the write: it is full, or another process keeps its lock past
    // the busy timeout. Returns what must stay alive until the failure has been seen.
    std::unique_ptr<QProcess> breakWrites(const QString &how)
    {
        if (how == QLatin1String("disk full")) {
            // The file may not grow past its current pages: a long message needs new ones.
            [&] {
                // SQLite does not set this limit below the file's present size, so asking for 1
                // freezes the size as it is. Small rows could still fit into free space in the
                // existing pages, which is why the caller sends a long text.
                QVERIFY(db->write([](Connection &c) {
                    c.execute("PRAGMA max_page_count = 1");
                    return 0;
                }));
            }();
            return nullptr;
        }
        // A second process takes the lock and prints a line once it has it. Waiting for that line
        // makes sure that the write which follows meets the lock. Destroying the QProcess would
        // end the process, so it is handed to the caller.
        auto holder = std::make_unique<QProcess>();
        holder->start(QStringLiteral(KV_LOCK_HOLDER),
                      {f->dir.filePath(QStringLiteral("kelvarion.sqlite")), QStringLiteral("8000")});
        [&] {
            QVERIFY(holder->waitForReadyRead(10000));
            QCOMPARE(holder->readLine().trimmed(), QByteArray("locked"));
        }();
        return holder;
    }

    // A message that cannot be stored stays on screen marked as such, with the reason in the
    // banner; what a restart reads back is what the marks said. The question is stored and
    // the answer is not, or neither is.
    void unsavedMessagesAreMarked_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("questionFails");
        QTest::newRow("disk full before the question") << QStringLiteral("disk full") << true;
        QTest::newRow("disk full before the answer") << QStringLiteral("disk full") << false;
        QTest::newRow("locked before the answer") << QStringLiteral("locked") << false;
    }
    void unsavedMessagesAreMarked()
    {
        QFETCH(QString, how);
        QFETCH(bool, questionFails);
        f->configure(ModelProvider::deepseek);
        f->server.mode = LoopbackHttpServer::Mode::Hold;
        // Eight characters of three UTF-8 bytes each, 2000 times over: 48,000 bytes, far more than
        // the pages of this small file have to spare. The same text serves as question and answer,
        // so either can be the one that does not fit.
        const QString longText = QStringLiteral("叶绿体吸收光能。").repeated(2000);
        f->server.body = chatCompletionsAnswer(longText);
        const QUuid video = addVideo(QStringLiteral("光合作用"), transcriptOf({QStringLiteral("植物")}));
        AppState &app = start();
        app.selectVideo(video);
        auto vm = std::make_unique<AIChatViewModel>(*chatService, chats, db->dbQueue(), f->lookup());
        QAbstractItemModelTester checker(vm->messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm->setAppState(&app);
        ChatMessageListModel &list = *vm->messages();
        const auto marked = [&](int row) {
            return list.data(list.index(row), ChatMessageListModel::SaveFailedRole).toBool();
        };

        std::unique_ptr<QProcess> holder;
        // Broken before the question, writes stay broken, so the answer fails as well. Otherwise
        // the break comes once the provider holds the request, with the question already stored.
        if (questionFails)
            holder = breakWrites(how);
        QVERIFY(vm->sendMessage(longText));
        QCOMPARE(list.rowCount(), 1);
        // Whether the question was stored is known once the database's thread has tried.
        finishDatabaseWork();
        QCOMPARE(marked(0), questionFails);
        QCOMPARE(vm->hasError(), questionFails);
        // The request goes out even when the question could not be stored.
        QTRY_COMPARE(f->server.heldCount(), 1);
        if (!questionFails)
            holder = breakWrites(how);
        f->server.releaseHeld();
        // Longer than the usual wait, because with a locked file a write gives up only after the
        // busy timeout.
        QTRY_COMPARE_WITH_TIMEOUT(list.rowCount(), 2, 20000);
        QTRY_VERIFY(!vm->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(marked(1), 20000);
        QCOMPARE(marked(0), questionFails);
        QVERIFY(vm->hasError());
        QVERIFY2(vm->errorMessage().startsWith(QStringLiteral("消息未保存；离开此视频后将不再显示：")),
                 qPrintable(vm->errorMessage()));
        // The fixed words are checked above; here something must follow them, namely the reason.
        QVERIFY(vm->errorMessage().length() > QStringLiteral("消息未保存；离开此视频后将不再显示：").length());
        // The lock has to be gone before the restart below reads and counts rows.
        if (holder)
            QVERIFY(holder->waitForFinished(20000));

        // After a restart: the stored question, shown without an answer, or nothing.
        vm.reset();
        state.reset();
        AppState &again = start();
        again.selectVideo(video);
        AIChatViewModel restarted(*chatService, chats, db->dbQueue(), f->lookup());
        restarted.setAppState(&again);
        finishDatabaseWork();
        ChatMessageListModel &read = *restarted.messages();
        QCOMPARE(read.rowCount(), questionFails ? 0 : 1);
        QCOMPARE(rowCount("chat_messages", video), questionFails ? 0 : 1);
        if (!questionFails) {
            // The stored question comes back without an answer, which marks it unanswered. It was
            // saved, so the other mark must be off.
            QVERIFY(read.data(read.index(0), ChatMessageListModel::UnansweredRole).toBool());
            QVERIFY(!read.data(read.index(0), ChatMessageListModel::SaveFailedRole).toBool());
        }
    }

    // A question is unanswered when no answer follows it in the stored chat (the provider
    // failed, or the application ended first); one still awaiting its answer is not.
    void storedQuestionsWithoutAnswerAreMarked_data()
    {
        QTest::addColumn<QString>("roles"); // u = question, a = answer, oldest first
        QTest::addColumn<QString>("unanswered"); // per row: 1 unanswered, 0 not
        QTest::newRow("answered") << QStringLiteral("ua") << QStringLiteral("00");
        QTest::newRow("ended while waiting") << QStringLiteral("uau") << QStringLiteral("001");
        // The first question is followed by another question and the second by the answer, so just
        // the first is marked: "100".
        QTest::newRow("asked again after no answer") << QStringLiteral("uua") << QStringLiteral("100");
        QTest::newRow("two in a row, none answered") << QStringLiteral("auu") << QStringLiteral("011");
        QTest::newRow("answers only") << QStringLiteral("aa") << QStringLiteral("00");
    }
    void storedQuestionsWithoutAnswerAreMarked()
    {
        QFETCH(QString, roles);
        QFETCH(QString, unanswered);
        f->configure(ModelProvider::deepseek);
        f->server.mode = LoopbackHttpServer::Mode::Hold;
        f->server.body = chatCompletionsAnswer(QStringLiteral("答案"));
        const QUuid video = addVideo(QStringLiteral("V"), transcriptOf({QStringLiteral("甲")}));
        // Saved one after another in the order of the letters, which is also the order the marks
        // are expected in.
        for (const QChar role : roles) {
            const ChatMessage message{QUuid::createUuid(), role == u'u' ? ChatRole::user : ChatRole::assistant,
                                      QStringLiteral("m"), QDateTime::currentDateTime(), std::nullopt};
            QVERIFY(chats->saveMessage(message, video));
        }
        AppState &app = start();
        app.selectVideo(video);
        AIChatViewModel vm(*chatService, chats, db->dbQueue(), f->lookup());
        QAbstractItemModelTester checker(vm.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.setAppState(&app);
        finishDatabaseWork();
        ChatMessageListModel &list = *vm.messages();
        // Puts the rows' marks into one string, so that a whole list is compared at once and a
        // failure prints both patterns.
        const auto marks = [&] {
            QString shown;
            for (int row = 0; row < list.rowCount(); ++row)
                shown += list.data(list.index(row), ChatMessageListModel::UnansweredRole).toBool() ? u'1' : u'0';
            return shown;
        };
        QCOMPARE(marks(), unanswered);

        // A new question is not unanswered while its answer is awaited, and its answer
        // leaves the marks above it as they were.
        QVERIFY(vm.sendMessage(QStringLiteral("再问")));
        // One digit is added for the new question, and the digits before it must not change, even
        // where the stored chat ended in unanswered questions.
        QCOMPARE(marks(), unanswered + u'0');
        QTRY_COMPARE(f->server.heldCount(), 1);
        f->server.releaseHeld();
        QTRY_VERIFY(!vm.isLoading());
        QCOMPARE(marks(), unanswered + QStringLiteral("00"));

        // A failed request leaves the question unanswered.
        f->server.status = 500;
        QVERIFY(vm.sendMessage(QStringLiteral("第三问")));
        QTRY_COMPARE(f->server.heldCount(), 1);
        f->server.releaseHeld();
        QTRY_VERIFY(vm.hasError());
        // After the stored rows come the answered question, its answer and the failed question: 0,
        // 0, 1.
        QCOMPARE(marks(), unanswered + QStringLiteral("001"));
    }

    // A summary that arrives after the user moved to another video is stored for the video
    // that asked and shown again only when that video is selected.
    void lateSummaryStaysWithItsVideo()
    {
        f->configure(ModelProvider::deepseek);
        f->server.mode = LoopbackHttpServer::Mode::Hold;
        f->server.body = chatCompletionsAnswer(QString::fromUtf8(templateAnswer));
        const QUuid a = addVideo(QStringLiteral("A"), transcriptOf({QStringLiteral("甲")}));
        const QUuid b = addVideo(QStringLiteral("B"), transcriptOf({QStringLiteral("乙")}));
        AppState &app = start();
        SummaryViewModel vm(f->summary, summaries, db->dbQueue(), f->lookup());
        vm.setAppState(&app);
        app.selectVideo(a);
        vm.generateSummary();
        // The request must have reached the server before the selection changes, or there would be
        // no late answer to test.
        QTRY_COMPARE(f->server.heldCount(), 1);

        app.selectVideo(b);
        // Loading is shown for the selected video, and B has asked for nothing.
        QVERIFY(!vm.isLoading());
        f->server.releaseHeld();
        // The view shows B and gives no sign when the answer is done, so the stored rows of A are
        // polled instead.
        QTRY_COMPARE(summaries->fetchSummaries(a)->size(), 1);
        QVERIFY(!vm.hasContent());
        QVERIFY(vm.overview().isEmpty());
        QCOMPARE(summaries->fetchSummaries(b)->size(), 0);

        app.selectVideo(a);
        QTRY_VERIFY(vm.hasContent());
        QCOMPARE(vm.overview(), QStringLiteral("这是一节关于光合作用的课。"));
    }

    // A failure on screen follows a language switch, both ways: its transport part is said in
    // the interface language; the frame of the chat's and the summary's is the service's, in the
    // system language (Chinese here); the key test shows the transport's words alone.
    void networkFailureFollowsTheInterfaceLanguage_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::newRow("chat") << QStringLiteral("chat") << QStringLiteral("网络错误：连接被拒绝")
                              << QStringLiteral("网络错误：Connection refused");
        QTest::newRow("summary") << QStringLiteral("summary") << QStringLiteral("网络错误：连接被拒绝")
                                 << QStringLiteral("网络错误：Connection refused");
        QTest::newRow("key test") << QStringLiteral("key test") << QStringLiteral("连接被拒绝")
                                  << QStringLiteral("Connection refused");
    }
    void networkFailureFollowsTheInterfaceLanguage()
    {
        QFETCH(QString, where);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        // The application's one language service, which the state's texts use as well.
        LocalizationService &language = LocalizationService::shared();
        // The language service is shared by the whole process, so the setting found here is put
        // back at the end for the tests that follow.
        const QString before = language.currentLanguageRaw();
        const auto switchTo = [&](const QString &raw) {
            language.setLanguage(raw);
            QTRY_COMPARE(language.currentLanguageRaw(), raw);
        };
        switchTo(QStringLiteral("zh-Hans"));
        // A second settings service whose endpoints lead to a port where nothing listens, so
        // connections are refused by the system. The chat and summary services below are built on
        // it in place of the fixture's.
        SettingsService offline(
            f->secrets,
            loopbackEndpoints(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpServer::closedPort()),
                              std::chrono::milliseconds(5000)),
            {f->dir.path()});
        SummaryService service(offline, f->lookup());
        AIChatService chatting(service, PromptTemplateBuilder(f->lookup()));
        f->configure(ModelProvider::deepseek);
        const QUuid video = addVideo(QStringLiteral("光合作用"), transcriptOf({QStringLiteral("一")}));
        AppState &app = start();
        SummaryViewModel summary(service, summaries, db->dbQueue(), f->lookup());
        AIChatViewModel chatView(chatting, chats, db->dbQueue(), f->lookup());
        SettingsViewModel settings(offline);
        summary.setAppState(&app);
        chatView.setAppState(&app);
        app.selectVideo(video);
        // One reader for the three places a failure can appear, so the checks below are the same
        // for every row.
        const auto shown = [&] {
            if (where == QLatin1String("chat"))
                return chatView.errorMessage();
            if (where == QLatin1String("summary"))
                return summary.errorMessage();
            return settings.apiKeyTestMessage();
        };
        if (where == QLatin1String("chat")) {
            QVERIFY(chatView.sendMessage(QStringLiteral("光在哪里被吸收？")));
        } else if (where == QLatin1String("summary")) {
            summary.generateSummary();
        } else {
            settings.setApiKey(QStringLiteral("sk-test-0123456789"));
            settings.testAPIKey();
        }

        QTRY_COMPARE(shown(), chinese);
        // No new request is made between the switches, so the text already on screen has to be
        // worded anew in each language.
        switchTo(QStringLiteral("en"));
        QCOMPARE(shown(), english);
        switchTo(QStringLiteral("zh-Hans"));
        QCOMPARE(shown(), chinese);
        // A failure the user dismissed (or a test of another provider) stays gone.
        if (where == QLatin1String("chat"))
            chatView.clearError();
        else if (where == QLatin1String("summary"))
            summary.clearSummary();
        else
            settings.providerChanged();
        // Another switch is what shows that the failure was really dropped: one that was merely
        // hidden would be worded again and reappear.
        switchTo(QStringLiteral("en"));
        QVERIFY(shown().isEmpty());
        switchTo(before);
    }

    // The selected video's stored chat and summary are read on the database's thread (held here,
    // as another process's lock would). What the user asked meanwhile stays: a question sent
    // before the history arrived stays below it, a failed summary's error stays, beside the
    // stored summary or none.
    void askedWhileTheStoredChatAndSummaryAreRead_data()
    {
        QTest::addColumn<bool>("summaryStored");
        QTest::newRow("a summary stored") << true;
        QTest::newRow("no summary stored") << false;
    }
    void askedWhileTheStoredChatAndSummaryAreRead()
    {
        QFETCH(bool, summaryStored);
        f->configure(ModelProvider::deepseek);
        f->server.body = chatCompletionsAnswer(QStringLiteral("答案"));
        const QUuid other = addVideo(QStringLiteral("B"), transcriptOf({QStringLiteral("乙")}));
        const QUuid video = addVideo(QStringLiteral("A"), transcriptOf({QStringLiteral("甲")}));
        // Saved question first, then answer. Comparing with a QByteArray compares the characters,
        // not the two pointers.
        for (const char *text : {"旧问题", "旧答案"}) {
            const ChatMessage message{QUuid::createUuid(),
                                      text == QByteArray("旧问题") ? ChatRole::user : ChatRole::assistant,
                                      QString::fromUtf8(text), QDateTime::currentDateTime(), std::nullopt};
            QVERIFY(chats->saveMessage(message, video));
        }
        Summary stored;
        stored.id = QUuid::createUuid();
        stored.videoID = video;
        stored.overview = QStringLiteral("已保存的概述");
        stored.createdAt = stored.updatedAt = QDateTime::currentDateTimeUtc();
        if (summaryStored)
            QVERIFY(summaries->saveSummary(stored, video));
        AppState &app = start();
        AIChatViewModel chat(*chatService, chats, db->dbQueue(), f->lookup());
        SummaryViewModel summary(f->summary, summaries, db->dbQueue(), f->lookup());
        QAbstractItemModelTester checker(chat.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        chat.setAppState(&app);
        summary.setAppState(&app);
        // Another video is opened first and its reads are finished, so selecting the real one is a
        // true change and the thread is idle when it is taken hold of below.
        app.selectVideo(other);
        finishDatabaseWork();

        kvtest::HeldDatabaseThread held(db->dbQueue());
        app.selectVideo(video);
        // The question is accepted although the stored history has not arrived; for now it is the
        // only row.
        QVERIFY(chat.sendMessage(QStringLiteral("新问题")));
        QCOMPARE(chat.messages()->rowCount(), 1);
        // The chat request must have reached the server before the status is set to 500, so that
        // the failure is meant for the summary request alone.
        QTRY_COMPARE(f->server.requests.size(), 1);
        f->server.status = 500;
        summary.generateSummary();
        QTRY_VERIFY(summary.hasError());
        // Kept for comparison: the stored summary, or the news that there is none, arrives later
        // and must not wipe this text.
        const QString failure = summary.errorMessage();
        held.release();
        finishDatabaseWork();
        QTRY_VERIFY(!chat.isLoading());

        QStringList shown;
        for (const ChatMessage &message : chat.messages()->messages())
            shown << message.content;
        // The history goes in above what was asked meanwhile, and the new answer stands below its
        // question.
        QCOMPARE(shown, (QStringList{"旧问题", "旧答案", "新问题", "答案"}));
        QCOMPARE(summary.errorMessage(), failure);
        QVERIFY(!summary.isLoading());
        QCOMPARE(summary.overview(), summaryStored ? stored.overview : QString());
        QCOMPARE(summary.hasContent(), summaryStored);
    }

    // Chat counterpart of the late summary: the question is asked for A, the answer arrives while
    // B is shown, and it must be stored under A without appearing in B.
    void lateChatAnswerStaysWithItsVideo()
    {
        f->configure(ModelProvider::openai);
        f->server.mode = LoopbackHttpServer::Mode::Hold;
        f->server.body = chatCompletionsAnswer(QStringLiteral("答案"));
        const QUuid a = addVideo(QStringLiteral("A"), transcriptOf({QStringLiteral("甲")}));
        const QUuid b = addVideo(QStringLiteral("B"), transcriptOf({QStringLiteral("乙")}));
        AppState &app = start();
        AIChatViewModel vm(*chatService, chats, db->dbQueue(), f->lookup());
        QAbstractItemModelTester checker(vm.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.setAppState(&app);
        app.selectVideo(a);
        QVERIFY(vm.sendMessage(QStringLiteral("问题")));
        QTRY_COMPARE(f->server.heldCount(), 1);

        app.selectVideo(b);
        QCOMPARE(vm.messages()->rowCount(), 0);
        QVERIFY(!vm.isLoading());
        f->server.releaseHeld();
        // Two rows for A mean that the late answer has been stored; only then does the empty list
        // for B say anything.
        QTRY_COMPARE(rowCount("chat_messages", a), 2);
        QCOMPARE(vm.messages()->rowCount(), 0);
        QCOMPARE(rowCount("chat_messages", b), 0);

        // Selecting A again brings back the question and the answer, with no second request made
        // by the test.
        app.selectVideo(a);
        QTRY_COMPARE(vm.messages()->rowCount(), 2);
        QCOMPARE(vm.messages()->messages().at(1).content, QStringLiteral("答案"));
    }

    // The panel clears its field only when the question was taken.
    void refusedQuestionIsNotTaken_data()
    {
        QTest::addColumn<bool>("selectVideo");
        QTest::addColumn<bool>("withTranscript");
        QTest::addColumn<QString>("error");
        QTest::newRow("no video selected") << false << true << QStringLiteral("请先选择一个视频");
        QTest::newRow("no transcript") << true << false << QStringLiteral("请先转录视频，再向 AI 助手提问");
    }
    void refusedQuestionIsNotTaken()
    {
        QFETCH(bool, selectVideo);
        QFETCH(bool, withTranscript);
        QFETCH(QString, error);
        f->configure(ModelProvider::deepseek);
        const QUuid video = addVideo(QStringLiteral("V"),
                                     withTranscript ? std::optional(transcriptOf({QStringLiteral("x")})) : std::nullopt,
                                     TranscriptionStatus::notStarted);
        AppState &app = start();
        // With nullopt no video is selected, and the error must ask for a video, not for a
        // transcript, although the stored video has one.
        app.selectVideo(selectVideo ? std::optional(video) : std::nullopt);
        AIChatViewModel vm(*chatService, chats, db->dbQueue(), f->lookup());
        QAbstractItemModelTester checker(vm.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.setAppState(&app);

        // Both ways of asking must return false. The quick action comes second, so the text
        // compared below is the one left after it.
        QVERIFY(!vm.sendMessage(QStringLiteral("问题")));
        QVERIFY(!vm.quickAction(QStringLiteral("summarize")));
        QVERIFY(vm.hasError());
        QCOMPARE(vm.errorMessage(), error);
        QCOMPARE(vm.messages()->rowCount(), 0);
        // The refusal comes before anything is stored or sent: no row on screen, none in the
        // database, no request at the server.
        QCOMPARE(rowCount("chat_messages", video), 0);
        QVERIFY(f->server.probe());
        QCOMPARE(f->server.requests.size(), 0);
    }

    // Each row stores a video without a transcript, so the status alone decides the text. Two
    // statuses share the "transcribe first" message and two the "please wait" one; a finished
    // video without a transcript has a message of its own.
    void summaryRefusalFollowsTranscriptStatus_data()
    {
        QTest::addColumn<TranscriptionStatus>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("not started") << TranscriptionStatus::notStarted << QStringLiteral("请先转录视频，再生成摘要");
        QTest::newRow("idle") << TranscriptionStatus::idle << QStringLiteral("请先转录视频，再生成摘要");
        QTest::newRow("running") << TranscriptionStatus::running << QStringLiteral("视频正在转录中，请等待转录完成");
        QTest::newRow("in progress") << TranscriptionStatus::inProgress
                                     << QStringLiteral("视频正在转录中，请等待转录完成");
        QTest::newRow("failed") << TranscriptionStatus::failed << QStringLiteral("视频转录失败，请重新转录后再试");
        QTest::newRow("done, no transcript")
            << TranscriptionStatus::done << QStringLiteral("转录内容为空，无法生成摘要");
    }
    void summaryRefusalFollowsTranscriptStatus()
    {
        QFETCH(TranscriptionStatus, status);
        QFETCH(QString, error);
        f->configure(ModelProvider::deepseek);
        const QUuid video = addVideo(QStringLiteral("V"), std::nullopt, status);
        AppState &app = start();
        app.selectVideo(video);
        SummaryViewModel vm(f->summary, summaries, db->dbQueue(), f->lookup());
        vm.setAppState(&app);
        vm.generateSummary();
        // Checked at once, without waiting: the refusal must be in place when generateSummary()
        // returns.
        QVERIFY(vm.hasError());
        QCOMPARE(vm.errorMessage(), error);
        QVERIFY(!vm.isLoading());
        QVERIFY(f->server.probe());
        QCOMPARE(f->server.requests.size(), 0);
    }

    // The learner sees the fixed text of a quick action; the provider gets the preset prompt.
    void quickActionShowsFixedTextSendsPreset()
    {
        f->configure(ModelProvider::deepseek);
        f->server.body = chatCompletionsAnswer(QStringLiteral("笔记"));
        // No segments, only a full text. The chat accepts this and sends the full text, whereas
        // fullTextOnlyTranscriptIsNotSummarised() expects the summary to refuse it.
        Transcript onlyText = transcriptOf({});
        onlyText.fullText = QStringLiteral("只有全文的转录");
        const QUuid video = addVideo(QStringLiteral("讲座"), onlyText);
        AppState &app = start();
        app.selectVideo(video);
        AIChatViewModel vm(*chatService, chats, db->dbQueue(), f->lookup());
        QAbstractItemModelTester checker(vm.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.setAppState(&app);
        QVERIFY(vm.quickAction(QStringLiteral("takeNotes")));
        QTRY_COMPARE(vm.messages()->rowCount(), 2);
        const ChatMessage question = vm.messages()->messages().first();
        QCOMPARE(question.content,
                 QStringLiteral("请你把本段视频整理成「学习笔记」，格式包括：\n- 简短概述（1 段话）\n- 核心概念列表\n- "
                                "实战建议或练习题（2～5 条）"));
        QCOMPARE(question.videoContext->transcriptPreview, QString()); // no segments, no preview
        // The question is the last entry of the request's message list, so the check does not
        // depend on what is sent before it.
        const QJsonArray sent = QJsonDocument::fromJson(f->server.requests.first().body)
                                    .object()
                                    .value(QLatin1String("messages"))
                                    .toArray();
        // Expected text comes from the chat service's own builder, so a change of wording does not
        // break the test, while a mix-up of transcript and title does.
        QCOMPARE(sent.last().toObject().value(QLatin1String("content")).toString(),
                 chatService->promptBuilder().buildPresetPrompt(QuickActionMode::takeNotes,
                                                                QStringLiteral("只有全文的转录"),
                                                                QStringLiteral("讲座")));
    }

    // A stored summary shows on selection; a video with none shows what it holds in memory
    // or nothing.
    void storedSummaryShowsOnSelection()
    {
        const QUuid stored = addVideo(QStringLiteral("有摘要"), transcriptOf({QStringLiteral("甲")}));
        const QUuid none = addVideo(QStringLiteral("无摘要"), transcriptOf({QStringLiteral("乙")}));
        Summary s;
        s.id = QUuid::createUuid();
        s.videoID = stored;
        s.overview = QStringLiteral("已保存的概述");
        s.keyPoints = {QStringLiteral("要点")};
        s.createdAt = s.updatedAt = QDateTime::currentDateTimeUtc();
        QVERIFY(summaries->saveSummary(s, stored));
        AppState &app = start();
        SummaryViewModel vm(f->summary, summaries, db->dbQueue(), f->lookup());
        vm.setAppState(&app);
        app.selectVideo(stored);
        // No wait here: the summary must be on view when selectVideo() returns, and the selected
        // video in the state must carry it as well.
        QVERIFY(vm.hasContent());
        QCOMPARE(vm.overview(), QStringLiteral("已保存的概述"));
        QCOMPARE(vm.keyPoints(), QStringList{QStringLiteral("要点")});
        QCOMPARE(app.selectedVideo()->summary->overview, QStringLiteral("已保存的概述"));
        app.selectVideo(none);
        QVERIFY(!vm.hasContent());
        QVERIFY(vm.overview().isEmpty());
        // The time of the last shown summary stays, in the in-app language's words.
        QTranslator inApp;
        QVERIFY(inApp.load(QStringLiteral(":/i18n/assistant_zh_CN.qm")));
        QCoreApplication::installTranslator(&inApp);
        // The video now selected has no summary, yet the time of the one shown before is still
        // given. The expected words come from the translator installed just above, which is
        // removed again so that later tests do not see it.
        QCOMPARE(vm.lastUpdatedText(),
                 QStringLiteral("已自动保存于 ") + vm.lastUpdated().toString(QStringLiteral("HH:mm")));
        QCoreApplication::removeTranslator(&inApp);
    }

    // A transcript with only a full text passes the first checks but is not summarised.
    void fullTextOnlyTranscriptIsNotSummarised()
    {
        f->configure(ModelProvider::deepseek);
        Transcript onlyText = transcriptOf({});
        onlyText.fullText = QStringLiteral("全文");
        const QUuid video = addVideo(QStringLiteral("V"), onlyText);
        AppState &app = start();
        app.selectVideo(video);
        SummaryViewModel vm(f->summary, summaries, db->dbQueue(), f->lookup());
        vm.setAppState(&app);
        // The first test for content counts the full text, so the refusal below comes from the
        // later look at the segments.
        QVERIFY(vm.hasVideoContent());
        vm.generateSummary();
        QCOMPARE(vm.errorMessage(), QStringLiteral("没有可用的视频或转录分段"));
        QVERIFY(!vm.isLoading());
        QVERIFY(f->server.probe());
        QCOMPARE(f->server.requests.size(), 0);
    }

    // A provider quoting the key in its refusal: the key reaches neither the shown error
    // nor a log line, whether the asking video is still selected or the user moved on.
    void keyStaysOutOfRefusals_data()
    {
        QTest::addColumn<bool>("chat");
        QTest::addColumn<bool>("switchAway");
        QTest::newRow("summary, still selected") << false << false;
        QTest::newRow("summary, switched away") << false << true;
        QTest::newRow("chat, still selected") << true << false;
        QTest::newRow("chat, switched away") << true << true;
    }
    void keyStaysOutOfRefusals()
    {
        QFETCH(bool, chat);
        QFETCH(bool, switchAway);
        const QString key = *f->secrets.item;
        f->configure(ModelProvider::openai);
        f->server.mode = LoopbackHttpServer::Mode::Hold;
        f->server.status = 401;
        // Repeats the key inside a JSON error, the form in which it could slip into an error text
        // or a log line.
        f->server.body = "{\"error\":{\"message\":\"Incorrect API key provided: " + key.toUtf8() + "\"}}";
        const QUuid a = addVideo(QStringLiteral("A"), transcriptOf({QStringLiteral("甲")}));
        const QUuid b = addVideo(QStringLiteral("B"), transcriptOf({QStringLiteral("乙")}));
        AppState &app = start();
        // Set up before the view models exist and before the request is made, so the lines written
        // while the refusal is handled are captured.
        LogCapture capture;
        SummaryViewModel summaryVm(f->summary, summaries, db->dbQueue(), f->lookup());
        AIChatViewModel chatVm(*chatService, chats, db->dbQueue(), f->lookup());
        summaryVm.setAppState(&app);
        chatVm.setAppState(&app);
        app.selectVideo(a);
        if (chat)
            QVERIFY(chatVm.sendMessage(QStringLiteral("问题")));
        else
            summaryVm.generateSummary();
        QTRY_COMPARE(f->server.heldCount(), 1);
        if (switchAway)
            app.selectVideo(b);
        f->server.releaseHeld();
        // The answer is handled while B is selected: look in on A only between turns of the
        // event loop, and stay there once A has nothing pending.
        const auto answered = [&] {
            if (!switchAway)
                return chat ? chatVm.hasError() : summaryVm.hasError();
            app.selectVideo(a);
            const bool done = chat ? !chatVm.isLoading() : !summaryVm.isLoading();
            if (!done)
                app.selectVideo(b);
            return done;
        };
        // The condition is evaluated again and again, and each unsuccessful round selects B once
        // more before the event loop runs. When it succeeds, A is left selected, so the text read
        // next belongs to A.
        QTRY_VERIFY(answered());
        const QString shown = chat ? chatVm.errorMessage() : summaryVm.errorMessage();
        const QStringList lines = capture.finish();

        QVERIFY2(!shown.contains(key), qPrintable(shown));
        // Shows that there was something to search: either the error on screen names the status,
        // or a log line tells of the switched video. Otherwise an empty text or an empty log would
        // pass as free of the key.
        if (!switchAway)
            QVERIFY2(shown.contains(QStringLiteral("HTTP 401")), qPrintable(shown));
        else
            QVERIFY(std::any_of(lines.begin(), lines.end(),
                                [](const QString &l) { return l.contains(QStringLiteral("已切换视频")); }));
        for (const QString &line : lines)
            QVERIFY2(!line.contains(key), qPrintable(line));
    }

    // The panel that made a request may go away before the answer; nothing may reach it.
    void viewModelDestroyedWithRequestPending()
    {
        f->configure(ModelProvider::deepseek);
        f->server.mode = LoopbackHttpServer::Mode::Hold;
        f->server.body = chatCompletionsAnswer(QStringLiteral("答案"));
        const QUuid video = addVideo(QStringLiteral("A"), transcriptOf({QStringLiteral("甲")}));
        AppState &app = start();
        app.selectVideo(video);
        // Held by pointers so that both can be destroyed in the middle of the test while their
        // requests are pending.
        auto chat = std::make_unique<AIChatViewModel>(*chatService, chats, db->dbQueue(), f->lookup());
        auto summary = std::make_unique<SummaryViewModel>(f->summary, summaries, db->dbQueue(), f->lookup());
        chat->setAppState(&app);
        summary->setAppState(&app);
        QVERIFY(chat->sendMessage(QStringLiteral("问题")));
        summary->generateSummary();
        // Both requests must have reached the server before the view models go.
        QTRY_COMPARE(f->server.heldCount(), 2);
        chat.reset();
        summary.reset();
        // A key test of its own, answered after the two dropped requests: once it is done, so are they.
        QObject owner;
        auto marker = f->settings.testAPIKey(QStringLiteral("sk-marker"), ModelProvider::openai, &owner);
        QTRY_COMPARE(f->server.heldCount(), 3);
        f->server.releaseHeld();
        QVERIFY(settle(marker));
        // The question was stored when it was sent. With its view model gone the answer is not
        // stored, unlike a late answer whose view model still exists, and the same holds for the
        // summary.
        QCOMPARE(rowCount("chat_messages", video), 1); // only the question
        QCOMPARE(rowCount("summaries", video), 0);
    }
};

KV_APP_TEST_MAIN(TestViewModels)
#include "tst_view_models.moc"
