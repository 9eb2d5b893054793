#include "AssistantFixtures.h"
#include "Fifo.h"
#include "FileSizeLimit.h"
#include "GuiGapRecorder.h"
#include "LogCapture.h"
#include "PlacedExecutable.h"
#include "TestSupport.h"

#include "assistant_vm/SettingsViewModel.h"
#include "database/AppDatabase.h"
#include "model/NotificationCenter.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>

#include <mutex>
#include <thread>

using namespace kv;
using namespace kv::test;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Counts "settingsDidChange" posts while alive.
struct DidChangeSpy
{
    int count = 0;
    QMetaObject::Connection connection;
    DidChangeSpy();
    ~DidChangeSpy() { QObject::disconnect(connection); }
};

DidChangeSpy::DidChangeSpy()
{
    connection =
        QObject::connect(&NotificationCenter::instance(), &NotificationCenter::posted, [this](const QString &name) {
            if (name == settingsDidChangeNotification)
                ++count;
        });
}

// A keyring that takes its time inside the call itself, as a D-Bus call waiting on a
// service that does not answer does, before it gives the stored key and records the writes.
class SlowSecretStore : public SecretStore
{
public:
    static constexpr std::chrono::milliseconds block{3000};
    std::atomic<int> calls{0};

    QFuture<KeyringResult<std::optional<QString>>> read() override
    {
        wait();
        return QtFuture::makeReadyFuture(
            KeyringResult<std::optional<QString>>(std::optional(QStringLiteral("sk-late"))));
    }
    QFuture<KeyringResult<std::monostate>> write(const QString &) override
    {
        wait();
        return QtFuture::makeReadyFuture(KeyringResult<std::monostate>(std::monostate{}));
    }
    QFuture<KeyringResult<std::monostate>> remove() override { return write({}); }

private:
    void wait()
    {
        ++calls;
        std::this_thread::sleep_for(block);
    }
};

// What a recording keyring was asked, in order; shared, so it outlives the keyring.
class CallLog
{
public:
    QStringList calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void record(const QString &call)
    {
        const std::lock_guard lock(m_mutex);
        m_calls << call;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

// A keyring that answers at once and records what it was asked, on whatever thread.
class RecordingSecretStore : public SecretStore
{
public:
    explicit RecordingSecretStore(std::shared_ptr<CallLog> log = std::make_shared<CallLog>())
        : m_log(std::move(log))
    { }

    QFuture<KeyringResult<std::optional<QString>>> read() override
    {
        m_log->record(QStringLiteral("read"));
        return QtFuture::makeReadyFuture(KeyringResult<std::optional<QString>>(std::optional(QStringLiteral("sk"))));
    }
    QFuture<KeyringResult<std::monostate>> write(const QString &secret) override
    {
        m_log->record(QStringLiteral("write ") + secret);
        return QtFuture::makeReadyFuture(KeyringResult<std::monostate>(std::monostate{}));
    }
    QFuture<KeyringResult<std::monostate>> remove() override
    {
        m_log->record(QStringLiteral("remove"));
        return QtFuture::makeReadyFuture(KeyringResult<std::monostate>(std::monostate{}));
    }

private:
    std::shared_ptr<CallLog> m_log;
};

// Every call handed to the keyring's thread before now has been taken there: a call of
// another store on the same thread, made now, has answered.
bool keyringThreadCaughtUp()
{
    OffThreadSecretStore other(std::make_unique<RecordingSecretStore>());
    QFuture<KeyringResult<std::optional<QString>>> read = other.read();
    return QTest::qWaitFor([&read] { return read.isFinished(); }, 20000);
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFixture> f;

    QString settingsPath() const { return f->settings.settingsURL(); }

    std::unique_ptr<SettingsViewModel> openSheet()
    {
        auto vm = std::make_unique<SettingsViewModel>(f->settings);
        [&] { QTRY_VERIFY(!vm->isLoadingAPIKey() && !vm->isLoadingSettings()); }();
        return vm;
    }

    bool save(SettingsViewModel &vm)
    {
        QSignalSpy finished(&vm, &SettingsViewModel::saveFinished);
        vm.saveSettings();
        if (finished.isEmpty() && !finished.wait(30000))
            return false;
        return finished.first().first().toBool();
    }

private slots:
    void init() { f = std::make_unique<ServiceFixture>(); }
    void cleanup() { f.reset(); }

    // What a settings file holds decides what loads; anything short of valid settings
    // loads the defaults whole, never a mix.
    void loadSettings_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("model");
        QTest::addColumn<qint64>("maxTokens");
        QTest::addColumn<double>("temperature");
        QTest::newRow("missing") << QByteArray() << "deepseek"
                                 << "deepseek-chat" << qint64(2000) << 0.3;
        QTest::newRow("valid, values out of range kept") << QByteArray(
            "{\"version\":1,\"aiSettings\":{\"temperature\":5,\"maxTokens\":0,\"modelName\":\"m\",\"provider\":\"kimi\"}}")
                                                         << "kimi"
                                                         << "m" << qint64(0) << 5.0;
        QTest::newRow("truncated") << QByteArray(
            "{\"aiSettings\":{\"provider\":\"openai\",\"modelName\":\"gpt-4o\",\"max")
                                   << "deepseek"
                                   << "deepseek-chat" << qint64(2000) << 0.3;
        QTest::newRow("key missing") << QByteArray(
            "{\"aiSettings\":{\"provider\":\"openai\",\"modelName\":\"gpt-4o\",\"maxTokens\":10},\"version\":1}")
                                     << "deepseek"
                                     << "deepseek-chat" << qint64(2000) << 0.3;
        QTest::newRow("unknown provider") << QByteArray(
            "{\"aiSettings\":{\"provider\":\"OpenAI\",\"modelName\":\"gpt-4o\",\"maxTokens\":10,\"temperature\":1},\"version\":1}")
                                          << "deepseek"
                                          << "deepseek-chat" << qint64(2000) << 0.3;
        QTest::newRow("not an object") << QByteArray("[]") << "deepseek"
                                       << "deepseek-chat" << qint64(2000) << 0.3;
    }
    void loadSettings()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, provider);
        QFETCH(QString, model);
        QFETCH(qint64, maxTokens);
        QFETCH(double, temperature);
        if (!file.isEmpty())
            writeBytes(settingsPath(), file);
        const AppSettings loaded = f->settings.readSettingsFile();
        QCOMPARE(rawValue(loaded.aiSettings.provider), provider);
        QCOMPARE(loaded.aiSettings.modelName, model);
        QCOMPARE(loaded.aiSettings.maxTokens, maxTokens);
        QCOMPARE(loaded.aiSettings.temperature, temperature);
        QCOMPARE(loaded.version, qint64(1));
        if (!file.isEmpty())
            QCOMPARE(fileBytes(settingsPath()), file); // a broken file stays until the next save
    }

    void settingsFileIsPrettyAndOrdered()
    {
        AppSettings s;
        s.aiSettings = {ModelProvider::anthropic, QStringLiteral("claude-3-opus-20240229"), 4096, 1.25};
        QCOMPARE(SettingsService::settingsFileText(s),
                 QByteArray("{\n"
                            "  \"aiSettings\" : {\n"
                            "    \"provider\" : \"anthropic\",\n"
                            "    \"modelName\" : \"claude-3-opus-20240229\",\n"
                            "    \"maxTokens\" : 4096,\n"
                            "    \"temperature\" : 1.25\n"
                            "  },\n"
                            "  \"version\" : 1\n"
                            "}\n"));
        QVERIFY(settingsPath().startsWith(f->dir.path()));
        QCOMPARE(QFile::permissions(f->dir.path()) & QFileDevice::ReadOther, QFileDevice::Permissions());
    }

    // Without a folder given, the file sits beside the database, in a folder only the user reads.
    void defaultFileSitsBesideTheDatabase()
    {
        SettingsService defaults(f->secrets);
        const QString path = defaults.settingsURL();
        const RepositoryResult<QString> database = AppDatabase::databaseURL();
        QVERIFY(database.ok());
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("settings.json"));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(*database).absolutePath());
        QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    }

    // A folder that cannot be made is reported with the reason, and the defaults still serve.
    void unmakeableFolderSaysWhy()
    {
        const QString blocker = f->dir.filePath(QStringLiteral("blocker"));
        writeBytes(blocker, "a file where a folder should go");
        const QString folder = blocker + QStringLiteral("/kelvarion");
        SettingsService blocked(f->secrets, {}, {folder});
        LogCapture capture;
        const AppSettings loaded = blocked.readSettingsFile();
        const QStringList lines = capture.finish();
        QCOMPARE(loaded.aiSettings.maxTokens, AppSettings::defaults().aiSettings.maxTokens);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("创建设置目录失败: ")), qPrintable(lines.first()));
        QVERIFY2(!lines.first().contains(folder), qPrintable(lines.first()));
        QVERIFY(lines.first().size() > QStringLiteral("创建设置目录失败: ").size());
    }

    void newSheetShowsStoredSettings()
    {
        f->secrets.item = QStringLiteral("  sk-with-blanks  ");
        f->configure(ModelProvider::openai, QStringLiteral("gpt-4o-mini"), 1000, 0.5);
        auto vm = openSheet();
        QCOMPARE(vm->provider(), QStringLiteral("openai"));
        QCOMPARE(vm->modelName(), QStringLiteral("gpt-4o-mini"));
        QCOMPARE(vm->maxTokens(), qint64(1000));
        QCOMPARE(vm->temperature(), 0.5);
        QCOMPARE(vm->apiKey(), QStringLiteral("  sk-with-blanks  "));
        QCOMPARE(vm->selectedCategory(), SettingsViewModel::SettingsCategory::General);
        QCOMPARE(vm->apiKeyTestOutcome(), SettingsViewModel::KeyTestOutcome::Untested);
        QVERIFY(vm->aiFeaturesReady());
    }

    void saveWritesFileKeyAndAnnouncesOnce()
    {
        auto vm = openSheet();
        QCOMPARE(vm->apiKey(), QString());
        vm->setProvider(QStringLiteral("anthropic"));
        vm->providerChanged();
        vm->setApiKey(QStringLiteral("sk-new"));
        DidChangeSpy announced;
        QVERIFY(save(*vm));
        QCOMPARE(announced.count, 1);
        QCOMPARE(f->secrets.item, std::optional<QString>(QStringLiteral("sk-new")));
        QCOMPARE(f->secrets.writes, 1);
        QCOMPARE(f->secrets.removes, 0); // one write, no delete before it
        const AppSettings stored = f->settings.readSettingsFile();
        QCOMPARE(stored.aiSettings.provider, ModelProvider::anthropic);
        QCOMPARE(stored.aiSettings.modelName, QStringLiteral("claude-3-5-sonnet-20241022"));

        // Saving again without a change rewrites the file, leaves the key alone, announces once.
        QVERIFY(save(*vm));
        QCOMPARE(announced.count, 2);
        QCOMPARE(f->secrets.writes, 1);
    }

    // The main window's view model follows what a settings window saved.
    void mainWindowFollowsSavedSettings()
    {
        SettingsViewModel mainWindow(f->settings);
        mainWindow.followSavedSettings();
        QTRY_VERIFY(!mainWindow.isLoadingAPIKey());
        QVERIFY(!mainWindow.aiFeaturesReady());
        {
            auto sheet = openSheet();
            sheet->setProvider(QStringLiteral("openai"));
            sheet->providerChanged();
            sheet->setApiKey(QStringLiteral("sk-from-sheet"));
            QVERIFY(save(*sheet));
        }
        QTRY_COMPARE(mainWindow.apiKey(), QStringLiteral("sk-from-sheet"));
        QTRY_COMPARE(mainWindow.provider(), QStringLiteral("openai"));
        QCOMPARE(mainWindow.modelName(), QStringLiteral("gpt-4o"));
        QVERIFY(mainWindow.aiFeaturesReady());
    }

    void emptiedFieldRemovesTheKey()
    {
        f->secrets.item = QStringLiteral("sk-old");
        auto vm = openSheet();
        vm->setApiKey(QString());
        QVERIFY(save(*vm));
        QCOMPARE(f->secrets.item, std::nullopt);
        QCOMPARE(f->secrets.removes, 1);
    }

    // A keyring that could not be read says nothing about the key: an empty field then
    // must not delete it, and a save before the read finished must not either.
    void unreadKeyIsNeverDeleted_data()
    {
        QTest::addColumn<bool>("readFails");
        QTest::newRow("read failed (locked keyring)") << true;
        QTest::newRow("read not finished yet") << false;
    }
    void unreadKeyIsNeverDeleted()
    {
        QFETCH(bool, readFails);
        f->secrets.item = QStringLiteral("sk-keep");
        if (readFails)
            f->secrets.readFailure = KeyringError{KeyringError::Kind::accessDenied, QStringLiteral("locked")};
        else
            f->secrets.holdReads = true;
        SettingsViewModel vm(f->settings);
        if (readFails) {
            QTRY_VERIFY(!vm.isLoadingAPIKey());
            QVERIFY(!vm.apiKeyLoadError().isEmpty());
        }
        QCOMPARE(vm.apiKey(), QString());
        QVERIFY(save(vm));
        QCOMPARE(f->secrets.item, std::optional<QString>(QStringLiteral("sk-keep")));
        QCOMPARE(f->secrets.removes, 0);
        QCOMPARE(f->secrets.writes, 0);

        if (!readFails) {
            // The late read still fills the field.
            f->secrets.releaseReads();
            QTRY_COMPARE(vm.apiKey(), QStringLiteral("sk-keep"));
        }
    }

    // The panels show neither "not connected" nor "connected" before the keyring's first
    // answer; a read after a save keeps what the first one said until it answers itself.
    void keyringAnsweredAfterTheFirstRead_data()
    {
        QTest::addColumn<bool>("readFails");
        QTest::newRow("key read") << false;
        QTest::newRow("read failed") << true;
    }
    void keyringAnsweredAfterTheFirstRead()
    {
        QFETCH(bool, readFails);
        f->secrets.item = QStringLiteral("sk-stored");
        if (readFails)
            f->secrets.readFailure = KeyringError{KeyringError::Kind::accessDenied, QStringLiteral("locked")};
        f->secrets.holdReads = true;
        SettingsViewModel vm(f->settings);
        QSignalSpy changed(&vm, &SettingsViewModel::apiKeyChanged);
        QVERIFY(!vm.keyringAnswered());
        QVERIFY(vm.isLoadingAPIKey());
        f->secrets.releaseReads();
        QTRY_VERIFY(vm.keyringAnswered());
        QVERIFY(!changed.isEmpty());
        QCOMPARE(vm.apiKey(), readFails ? QString() : QStringLiteral("sk-stored"));

        vm.loadSettings();
        QVERIFY(vm.isLoadingAPIKey());
        QVERIFY(vm.keyringAnswered());
        QCOMPARE(vm.apiKey(), readFails ? QString() : QStringLiteral("sk-stored"));
        f->secrets.releaseReads();
        QTRY_VERIFY(!vm.isLoadingAPIKey());
    }

    // A keyring held until the window has drawn asks nothing before then; what was asked
    // meanwhile goes to it in the order asked once it opens, and each caller gets its answer.
    // Held for good (the window never came), the calls end unanswered with the store.
    void heldKeyringAsksNothingUntilOpened()
    {
        QFETCH(bool, opens);
        const auto keyring = std::make_shared<CallLog>();
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        auto store =
            std::make_unique<OffThreadSecretStore>(std::make_unique<RecordingSecretStore>(keyring), gate->future());
        QFuture<KeyringResult<std::optional<QString>>> read = store->read();
        QFuture<KeyringResult<std::monostate>> write = store->write(QStringLiteral("sk-new"));
        QFuture<KeyringResult<std::monostate>> remove = store->remove();
        QVERIFY(keyringThreadCaughtUp());
        QCOMPARE(keyring->calls(), QStringList());
        QVERIFY(!read.isFinished() && !write.isFinished() && !remove.isFinished());
        if (!opens) {
            store.reset();
            QTRY_VERIFY(read.isCanceled() && write.isCanceled() && remove.isCanceled());
            QCOMPARE(keyring->calls(), QStringList());
            return;
        }
        gate->finish();
        QTRY_VERIFY(read.isFinished() && write.isFinished() && remove.isFinished());
        QCOMPARE(keyring->calls(), (QStringList{"read", "write sk-new", "remove"}));
        QCOMPARE(read.result().value(), std::optional(QStringLiteral("sk")));
        QVERIFY(write.result().ok() && remove.result().ok());
        // Open from then on: a later call is asked at once.
        QFuture<KeyringResult<std::optional<QString>>> again = store->read();
        QTRY_VERIFY(again.isFinished());
        QCOMPARE(keyring->calls().size(), 4);
    }
    void heldKeyringAsksNothingUntilOpened_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("opened") << true;
        QTest::newRow("never opened") << false;
    }

    // The keyring's module is looked for beside the executable only: one copied elsewhere
    // without it says so on every call, naming the module and where it looked, and goes on.
    void aMissingKeyringModuleIsSaid()
    {
        const auto folder = kvtest::folderBeside(QStringLiteral(KV_KEYRING_PROBE));
        const QString placed = kvtest::placeExecutable(QStringLiteral(KV_KEYRING_PROBE), folder->path());
        QVERIFY(!placed.isEmpty());
        QProcess probe;
        probe.start(placed, {});
        QVERIFY(probe.waitForFinished(120000));
        QCOMPARE(probe.exitCode(), 0);
        const QString said = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
        QVERIFY2(said.startsWith(QStringLiteral(
                     "read: 系统钥匙串操作失败: 钥匙串组件无法加载：找不到 libkelvarion_keyring.so（查找位置：")),
                 qPrintable(said));
        QVERIFY2(said.contains(folder->path() + QStringLiteral("/lib/libkelvarion_keyring.so")), qPrintable(said));
    }

    // A keyring that does not answer holds up nothing on this thread: reading and saving
    // the key go on while the window keeps drawing, and each ends once the keyring answers.
    void slowKeyringLeavesTheThreadFree()
    {
        auto slow = std::make_unique<SlowSecretStore>();
        SlowSecretStore &keyring = *slow;
        OffThreadSecretStore store(std::move(slow));
        SettingsService settings(store, {}, {f->dir.path()});
        kvtest::GuiGapRecorder gaps;
        gaps.start();
        SettingsViewModel vm(settings);
        QVERIFY(vm.isLoadingAPIKey());
        QTRY_COMPARE_WITH_TIMEOUT(vm.apiKey(), QStringLiteral("sk-late"), 20000);
        vm.setApiKey(QStringLiteral("sk-new"));
        QSignalSpy finished(&vm, &SettingsViewModel::saveFinished);
        vm.saveSettings();
        QVERIFY(vm.isSaving());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        gaps.stop();
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(keyring.calls.load(), 2);
        QVERIFY2(gaps.longestMs() < kvtest::GuiGapRecorder::boundFor(SlowSecretStore::block.count()),
                 QByteArray::number(gaps.longestMs()));
    }

    // A settings file whose open blocks (a FIFO; a network mount that went away) holds up
    // nothing on this thread: the fields show the defaults once the read outlives its bound,
    // the log says why, a read asked meanwhile answers at once, and a save still lands and is
    // read back.
    void blockedSettingsFileLeavesTheThreadFree()
    {
        // The read's bound is what a GUI thread waiting for the read would stop for.
        const std::chrono::milliseconds bound(3000);
        SettingsService settings(f->secrets, {}, {f->dir.path(), bound});
        const QString path = settings.settingsURL();
        QVERIFY(kvtest::makeFifo(path));
        kvtest::GuiGapRecorder gaps;
        gaps.start();
        LogCapture capture;
        kvtest::LateFifoRelease release(path, std::chrono::milliseconds(8000));
        SettingsViewModel vm(settings);
        QVERIFY(vm.isLoadingSettings());
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoadingSettings() && !vm.isLoadingAPIKey(), 30000);
        QVERIFY(!release.done());
        QCOMPARE(vm.settings(), AppSettings::defaults());
        vm.loadSettings();
        // Well before a second bound would have run out.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoadingSettings() && !vm.isLoadingAPIKey(), 2000);
        QVERIFY(!release.done());
        const QStringList lines = capture.finish();
        QCOMPARE(lines.size(), 2);
        for (const QString &line : lines)
            QCOMPARE(line, QStringLiteral("加载设置失败: 读取设置文件超时（3000 毫秒）"));

        QTRY_VERIFY_WITH_TIMEOUT(release.done(), 30000);
        vm.setProvider(QStringLiteral("kimi"));
        QVERIFY(save(vm));
        gaps.stop();
        QVERIFY2(gaps.longestMs() < kvtest::GuiGapRecorder::boundFor(bound.count()),
                 QByteArray::number(gaps.longestMs()));
        QVERIFY(QFileInfo(path).isFile());
        vm.loadSettings();
        QTRY_VERIFY(!vm.isLoadingSettings());
        QCOMPARE(vm.provider(), QStringLiteral("kimi"));
    }

    void keyTypedWhileReadingWins()
    {
        f->secrets.item = QStringLiteral("sk-old");
        f->secrets.holdReads = true;
        SettingsViewModel vm(f->settings);
        vm.setApiKey(QStringLiteral("sk-typed"));
        f->secrets.releaseReads();
        QTRY_VERIFY(!vm.isLoadingAPIKey());
        QCOMPARE(vm.apiKey(), QStringLiteral("sk-typed"));
        QVERIFY(save(vm));
        QCOMPARE(f->secrets.item, std::optional<QString>(QStringLiteral("sk-typed")));
    }

    // A failed key write is reported; the old key, the old file stay, nothing is announced.
    void refusedKeyringKeepsEverything()
    {
        f->secrets.item = QStringLiteral("sk-old");
        f->configure(ModelProvider::deepseek);
        const QByteArray before = fileBytes(settingsPath());
        f->secrets.writeFailure = KeyringError{KeyringError::Kind::unavailable, QStringLiteral("no bus")};
        auto vm = openSheet();
        vm->setApiKey(QStringLiteral("sk-new"));
        vm->setProvider(QStringLiteral("openai"));
        DidChangeSpy announced;
        QVERIFY(!save(*vm));
        QVERIFY(!vm->saveErrorMessage().isEmpty());
        QCOMPARE(announced.count, 0);
        QCOMPARE(f->secrets.item, std::optional<QString>(QStringLiteral("sk-old")));
        QCOMPARE(fileBytes(settingsPath()), before);
    }

    void fileSizeLimitKeepsOldFile()
    {
        f->configure(ModelProvider::kimi, QStringLiteral("moonshot-v1-8k"));
        const QByteArray before = fileBytes(settingsPath());
        auto vm = openSheet();
        vm->setModelName(QString(400, u'm'));
        DidChangeSpy announced;
        bool saved = true;
        {
            FileSizeLimit limit(64);
            saved = save(*vm);
        }
        QVERIFY(!saved);
        QVERIFY(vm->saveErrorMessage().contains(QStringLiteral("设置文件")));
        QCOMPARE(announced.count, 0);
        QCOMPARE(fileBytes(settingsPath()), before);
    }

    void providerChangePicksModelAndClearsTest_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("model not offered") << "deepseek"
                                           << "deepseek-chat"
                                           << "openai"
                                           << "gpt-4o";
        QTest::newRow("model offered stays") << "openai"
                                             << "gpt-4o-mini"
                                             << "openai"
                                             << "gpt-4o-mini";
        QTest::newRow("to minimax") << "kimi"
                                    << "moonshot-v1-8k"
                                    << "minimax"
                                    << "abab6.5";
    }
    void providerChangePicksModelAndClearsTest()
    {
        QFETCH(QString, from);
        QFETCH(QString, model);
        QFETCH(QString, to);
        QFETCH(QString, expected);
        auto vm = openSheet();
        vm->setProvider(from);
        vm->setModelName(model);
        vm->testAPIKey(); // empty key: refused with a failed outcome
        QCOMPARE(vm->apiKeyTestOutcome(), SettingsViewModel::KeyTestOutcome::Failed);
        vm->setProvider(to);
        vm->providerChanged();
        QCOMPARE(vm->modelName(), expected);
        QCOMPARE(vm->apiKeyTestOutcome(), SettingsViewModel::KeyTestOutcome::Untested);
        QCOMPARE(vm->apiKeyTestMessage(), QString());
    }

    void boundsAreEnforcedOnSubmit_data()
    {
        QTest::addColumn<qint64>("tokens");
        QTest::addColumn<qint64>("tokensAfter");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<double>("temperatureAfter");
        QTest::newRow("below") << qint64(0) << qint64(1) << -0.5 << 0.0;
        QTest::newRow("above") << qint64(200000) << qint64(128000) << 2.5 << 2.0;
        QTest::newRow("at the top") << qint64(128000) << qint64(128000) << 2.0 << 2.0;
        QTest::newRow("inside") << qint64(500) << qint64(500) << 0.7 << 0.7;
    }
    void boundsAreEnforcedOnSubmit()
    {
        QFETCH(qint64, tokens);
        QFETCH(qint64, tokensAfter);
        QFETCH(double, temperature);
        QFETCH(double, temperatureAfter);
        auto vm = openSheet();
        vm->setMaxTokens(tokens);
        vm->setTemperature(temperature);
        QCOMPARE(vm->maxTokens(), tokens); // not limited until submitted
        vm->validateMaxTokens();
        vm->validateTemperature();
        QCOMPARE(vm->maxTokens(), tokensAfter);
        QCOMPARE(vm->temperature(), temperatureAfter);
    }

    // The field hands over a number; one beyond 64 bits is still checked as the huge
    // number it is, and the checked value is what is saved.
    void typedTokensAreCheckedAsTyped_data()
    {
        QTest::addColumn<double>("typed");
        QTest::addColumn<qint64>("checked");
        QTest::newRow("twenty nines") << 99999999999999999999.0 << qint64(128000);
        QTest::newRow("twenty nines, negative") << -99999999999999999999.0 << qint64(1);
        QTest::newRow("ordinary") << 4096.0 << qint64(4096);
    }
    void typedTokensAreCheckedAsTyped()
    {
        QFETCH(double, typed);
        QFETCH(qint64, checked);
        auto vm = openSheet();
        QVERIFY(vm->setProperty("maxTokens", QVariant(typed)));
        vm->validateMaxTokens();
        QCOMPARE(vm->maxTokens(), checked);
        QVERIFY(save(*vm));
        QCOMPARE(f->settings.readSettingsFile().aiSettings.maxTokens, checked);
    }

    void keyTestOutcomes()
    {
        auto vm = openSheet();
        vm->testAPIKey();
        QCOMPARE(vm->apiKeyTestMessage(), QStringLiteral("请先输入 API Key"));
        QCOMPARE(vm->apiKeyTestOutcome(), SettingsViewModel::KeyTestOutcome::Failed);
        QCOMPARE(f->server.requests.size(), 0);

        vm->setApiKey(QStringLiteral("sk-1"));
        f->server.status = 200;
        vm->testAPIKey();
        QVERIFY(vm->isTestingAPIKey());
        QTRY_VERIFY(!vm->isTestingAPIKey());
        QCOMPARE(vm->apiKeyTestMessage(), QStringLiteral("连接成功！API Key 有效"));
        QCOMPARE(vm->apiKeyTestOutcome(), SettingsViewModel::KeyTestOutcome::Passed);

        f->server.status = 401;
        vm->testAPIKey();
        QTRY_VERIFY(!vm->isTestingAPIKey());
        QCOMPARE(vm->apiKeyTestMessage(), QStringLiteral("API Key 无效或已过期"));
        QCOMPARE(vm->apiKeyTestOutcome(), SettingsViewModel::KeyTestOutcome::Failed);
        QVERIFY(!vm->aiFeaturesReady());
    }

    // A result that arrives after the provider or the key changed says nothing about them.
    void staleKeyTestIsDropped_data()
    {
        QTest::addColumn<bool>("changeProvider");
        QTest::newRow("provider changed") << true;
        QTest::newRow("key changed") << false;
    }
    void staleKeyTestIsDropped()
    {
        QFETCH(bool, changeProvider);
        f->server.mode = LoopbackHttpServer::Mode::Hold;
        f->server.status = 200;
        auto vm = openSheet();
        vm->setApiKey(QStringLiteral("sk-1"));
        vm->testAPIKey();
        QTRY_COMPARE(f->server.heldCount(), 1);
        if (changeProvider) {
            vm->setProvider(QStringLiteral("kimi"));
            vm->providerChanged();
        } else {
            vm->setApiKey(QStringLiteral("sk-2"));
        }
        QVERIFY(!vm->isTestingAPIKey());
        // A test of its own, answered after the dropped one: once it is done, so is that reply.
        QObject owner;
        auto marker = f->settings.testAPIKey(QStringLiteral("sk-marker"), ModelProvider::openai, &owner);
        QTRY_COMPARE(f->server.heldCount(), 2);
        f->server.releaseHeld();
        QVERIFY(settle(marker));
        QCOMPARE(vm->apiKeyTestOutcome(), SettingsViewModel::KeyTestOutcome::Untested);
        QCOMPARE(vm->apiKeyTestMessage(), QString());
    }

    // The sheet is discarded on Cancel, possibly with a test running.
    void discardedSheetIsNotCalledBack()
    {
        f->server.mode = LoopbackHttpServer::Mode::Hold;
        auto vm = openSheet();
        vm->setApiKey(QStringLiteral("sk-1"));
        vm->testAPIKey();
        QTRY_COMPARE(f->server.heldCount(), 1);
        vm.reset();
        QObject owner;
        auto marker = f->settings.testAPIKey(QStringLiteral("sk-marker"), ModelProvider::openai, &owner);
        QTRY_COMPARE(f->server.heldCount(), 2);
        f->server.releaseHeld();
        QVERIFY(settle(marker)); // the sheet's reply came first: a call into the destroyed sheet would crash here
    }

    void categoriesAndModelTable()
    {
        using C = SettingsViewModel::SettingsCategory;
        QCOMPARE(SettingsViewModel::categoryRawValue(C::General), QStringLiteral("通用"));
        QCOMPARE(SettingsViewModel::categoryRawValue(C::Ai), QStringLiteral("AI 设置"));
        QCOMPARE(SettingsViewModel::categoryRawValue(C::About), QStringLiteral("关于"));
        QCOMPARE(SettingsViewModel::availableModels(ModelProvider::anthropic),
                 (QStringList{"claude-3-5-sonnet-20241022", "claude-3-5-haiku-20241022", "claude-3-opus-20240229"}));
        QCOMPARE(SettingsViewModel::availableModels(ModelProvider::zhipuai).size(), 5);
    }

    // The provider menu lists every provider in declaration order under its fixed name.
    void providerMenuNames_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("deepseek") << "deepseek"
                                  << "DeepSeek";
        QTest::newRow("openai") << "openai"
                                << "OpenAI";
        QTest::newRow("anthropic") << "anthropic"
                                   << "Anthropic";
        QTest::newRow("zhipuai") << "zhipuai"
                                 << "智谱 AI";
        QTest::newRow("kimi") << "kimi"
                              << "Kimi";
        QTest::newRow("minimax") << "minimax"
                                 << "MiniMax";
        QTest::newRow("unknown shows as stored") << "my-provider"
                                                 << "my-provider";
    }
    void providerMenuNames()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(SettingsViewModel::providerDisplayName(raw), shown);
    }
};

KV_APP_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
