/*
 * Loads and saves the AI settings as a JSON file, passes the API key to and from a secret store,
 * and tests a key with one HTTP request. Free functions do the blocking file work from a folder
 * path alone; the service runs them through m_fileWork and takes up their results in callbacks
 * bound to itself. A save goes through a key change, a file write and a notification in that
 * order, and a failed step ends it. Two futures are shared between calls: m_lastWrite queues
 * writes behind each other, and m_stuckRead makes later loads answer with the defaults while an
 * overdue read hangs.
 */
#include "assistant/SettingsService.h"

#include "model/AtomicFile.h"
#include "model/Deliver.h"
#include "model/Log.h"
#include "model/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace kv {

namespace {

// Indents compact JSON text without touching the order of its keys.
QByteArray indented(const QByteArray &compact)
{
    // One pass tracks the nesting depth and whether the scan is inside a string. The input must be
    // valid compact JSON, as spaces outside strings would be copied through. {"a":[1,2]} puts "a"
    // at two spaces, 1 and 2 at four, and ] back at two. An empty {} still gets a line of two
    // spaces between its braces.
    QByteArray out;
    int depth = 0;
    bool inString = false;
    auto newline = [&] { out += '\n' + QByteArray(depth * 2, ' '); };
    for (qsizetype i = 0; i < compact.size(); ++i) {
        const char c = compact.at(i);
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < compact.size())
                out += compact.at(++i);
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            out += c;
            break;
        case '{':
        case '[':
            out += c;
            ++depth;
            newline();
            break;
        case '}':
        case ']':
            // The depth drops before the line break so that the closing bracket lines up with the
            // line that opened it.
            --depth;
            newline();
            out += c;
            break;
        case ',':
            out += c;
            newline();
            break;
        case ':':
            out += " : ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Wraps an answer known at once in a finished future, so early exits return the same type as the
// asynchronous paths.
template <typename T> QFuture<T> readyFuture(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

// The settings file in `folder`, which is made (private to the user) when missing; empty when
// it cannot be made.
QString settingsPathIn(const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        // The line names why the folder could not be made; QDir::mkpath would not say.
        std::error_code error;
        // The overload with an error code reports failure without throwing, and it also makes
        // missing parent folders.
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
        // The folder is checked again even without an error, so a path that is still no directory
        // counts as a failure; its reason is then built from not_a_directory.
        if (error || !QFileInfo(folder).isDir()) {
            const QString reason = error
                ? QString::fromLocal8Bit(error.message())
                : QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message());
            log(lcAssistant(), QStringLiteral("创建设置目录失败: ") + reason);
            return {};
        }
        // Runs only for a folder made just now: one that already existed keeps its permissions.
        // The execute bit is what lets the owner reach files inside.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder + u'/' + QLatin1String(SettingsService::settingsFileName);
}

// Blocks on the disk and turns each failure into the defaults. A missing file does so without a
// log line, while a file that cannot be opened or decoded is logged first.
AppSettings readSettingsIn(const QString &folder)
{
    const QString path = settingsPathIn(folder);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return AppSettings::defaults();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log(lcAssistant(), QStringLiteral("加载设置失败: ") + file.errorString());
        return AppSettings::defaults();
    }
    const JsonResult<AppSettings> decoded = fromJsonText<AppSettings>(file.readAll());
    if (!decoded) {
        log(lcAssistant(), QStringLiteral("加载设置失败: ") + decoded.error().description());
        return AppSettings::defaults();
    }
    return *decoded;
}

// Empty on success, else why the file was not written.
QString writeSettingsIn(const QString &folder, const AppSettings &settings)
{
    const QString path = settingsPathIn(folder);
    if (path.isEmpty())
        return QStringLiteral("无法创建设置目录 ") + folder;
    // No error text from the writer becomes the empty string, which saveSettings takes as success.
    return writeFileAtomically(path, SettingsService::settingsFileText(settings)).value_or(QString());
}

// Serves both the load that ran out of time and later loads turned away because of it, so the log
// names the bound even when the later one did not wait.
AppSettings unreadSettings(std::chrono::milliseconds bound)
{
    log(lcAssistant(), QStringLiteral("加载设置失败: 读取设置文件超时（%1 毫秒）").arg(bound.count()));
    return AppSettings::defaults();
}

} // namespace

// The secret store is held by reference and must outlive the service. The folder is tested for
// emptiness before it is moved from, and an empty one is replaced by the default location.
SettingsService::SettingsService(SecretStore &secrets, ProviderEndpoints endpoints, SettingsFileOptions file,
                                 QObject *parent)
    : QObject(parent)
    , m_secrets(secrets)
    , m_endpoints(std::move(endpoints))
    , m_folder(file.folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                       + QStringLiteral("/kelvarion")
                                     : std::move(file.folder))
    , m_readBound(file.readBound)
{ }

// The caller owns the returned store and has to keep it alive for as long as a service uses it,
// because the constructor takes only a reference.
std::unique_ptr<SecretStore> SettingsService::systemKeyring(QFuture<void> openAfter)
{
    return std::make_unique<OffThreadSecretStore>(
        std::make_unique<ModuleSecretStore>(QString::fromLatin1(keychainServiceName),
                                            QString::fromLatin1(apiKeyAccountName)),
        std::move(openAfter));
}

QString SettingsService::settingsURL() const
{
    return settingsPathIn(m_folder);
}

AppSettings SettingsService::readSettingsFile() const
{
    return readSettingsIn(m_folder);
}

QFuture<AppSettings> SettingsService::loadSettings()
{
    const std::chrono::milliseconds bound = m_readBound;
    // One stuck read is enough: while it waits on the file, another would only wait beside it.
    if (m_stuckRead.isRunning())
        return readyFuture(unreadSettings(bound));
    // The folder is copied into the task, so a read that outlasts its bound needs nothing from the
    // service while it hangs.
    QFuture<AppSettings> read = m_fileWork.run([folder = m_folder] { return readSettingsIn(folder); });
    // The callback gets no value when the bound passes first. With the default of 5000 ms, a load
    // at 0 s that hangs yields the defaults at 5 s, and one at 6 s gets them at once. A load at 2
    // s still starts its own read, since m_stuckRead is not set until the bound has passed.
    return onResult(this, withinBound(read, this, int(bound.count())),
                    [this, read, bound](const std::optional<AppSettings> &settings) {
                        if (settings)
                            return *settings;
                        m_stuckRead = read;
                        return unreadSettings(bound);
                    });
}

// The key order comes from toJsonText and survives because the indenting only adds white space; a
// round trip through QJsonObject would sort the keys. The text ends with a line break.
QByteArray SettingsService::settingsFileText(const AppSettings &settings)
{
    return indented(settings.toJsonText()) + '\n';
}

// The answer has two layers: a failed result means the keyring could not be read, while a good
// result without a value means that no key is stored.
QFuture<KeyringResult<std::optional<QString>>> SettingsService::loadAPIKey()
{
    return handedTo(this, m_secrets.read());
}

QFuture<KeyringResult<std::monostate>> SettingsService::saveAPIKey(const QString &key)
{
    return handedTo(this, m_secrets.write(key));
}

QFuture<KeyringResult<std::monostate>> SettingsService::deleteAPIKey()
{
    return handedTo(this, m_secrets.remove());
}

QFuture<Result<std::monostate, SettingsSaveError>> SettingsService::saveSettings(const AppSettings &settings,
                                                                                 KeyChange change, const QString &key)
{
    using SaveResult = Result<std::monostate, SettingsSaveError>;
    // QPromise can only be moved, so it is shared to let the callbacks below be copied. It must be
    // started before a result is added.
    auto promise = std::make_shared<QPromise<SaveResult>>();
    promise->start();
    QFuture<SaveResult> future = promise->future();

    // Ends the save, so each path has to call it exactly once. Failures are logged here and
    // nowhere else in the save.
    auto finish = [promise](SaveResult result) {
        if (!result)
            log(lcAssistant(), QStringLiteral("保存设置失败: ") + result.error().description());
        promise->addResult(std::move(result));
        promise->finish();
    };
    // The file is written off this thread, one save after another; the save is announced here
    // once it is on disk.
    auto writeFile = [this, settings, finish] {
        // The capture copies the previous future before m_lastWrite is overwritten. With saves A
        // and B in quick succession, B's task waits for A and its content lands last. The first
        // save finds a default future, which already counts as finished.
        m_lastWrite = m_fileWork.run([folder = m_folder, settings, before = m_lastWrite]() mutable {
            before.waitForFinished();
            return writeSettingsIn(folder, settings);
        });
        onResult(this, m_lastWrite, [this, finish](const QString &failure) {
            if (!failure.isEmpty())
                return finish(SettingsSaveError{SettingsSaveError::Kind::fileNotWritten,
                                                QStringLiteral("无法写入设置文件: ") + failure});
            // The file that held a read up has just been replaced: the next read tries anew.
            m_stuckRead = {};
            // Posted after the stuck read is forgotten, so a listener that loads the settings
            // again gets a real read, and before the caller's future completes.
            NotificationCenter::instance().post(settingsDidChangeNotification);
            finish(std::monostate{});
        });
    };
    // An unchanged key skips the keyring altogether, so a plain settings change cannot fail
    // because of it.
    if (change == KeyChange::keep) {
        writeFile();
        return future;
    }
    // Only store and remove get this far; for remove the key argument is ignored.
    QFuture<KeyringResult<std::monostate>> keyStep = change == KeyChange::store ? saveAPIKey(key) : deleteAPIKey();
    // The service outlives every settings window, so the save completes after its window closed.
    onResult(this, keyStep, [writeFile, finish](const KeyringResult<std::monostate> &stored) {
        if (!stored)
            return finish(SettingsSaveError{SettingsSaveError::Kind::keyNotStored,
                                            QStringLiteral("无法保存 API Key: ") + stored.error().description()});
        writeFile();
    });
    return future;
}

HttpRequest SettingsService::keyTestRequest(const QString &key, ModelProvider provider) const
{
    HttpRequest request;
    request.timeout = m_endpoints.keyTestTimeout;
    request.maxBodyBytes = m_endpoints.maxBodyBytes;
    const QByteArray bearer = "Bearer " + key.toUtf8();
    // Fills in a request without a body. The two POST-style cases below do not call it and keep
    // the method HttpRequest starts with.
    auto get = [&](const char *path) {
        request.method = "GET";
        request.url = m_endpoints.url(provider, QString::fromLatin1(path));
        request.headers = {{"Authorization", bearer}};
    };
    // There is no default case: a provider not listed would leave the URL unset, which testAPIKey
    // reports as invalidEndpoint.
    switch (provider) {
    case ModelProvider::deepseek:
    case ModelProvider::openai:
    case ModelProvider::kimi:
        get("/v1/models");
        break;
    case ModelProvider::zhipuai:
        get("/api/paas/v4/models");
        break;
    // This provider takes the key in its own header instead of a bearer token. One output token
    // keeps the test message small.
    case ModelProvider::anthropic:
        request.url = m_endpoints.url(provider, QStringLiteral("/v1/messages"));
        request.headers = {{"x-api-key", key.toUtf8()},
                           {"anthropic-version", "2023-06-01"},
                           {"content-type", "application/json"}};
        request.body =
            R"({"model":"claude-3-5-haiku-20241022","max_tokens":1,"messages":[{"role":"user","content":"test"}]})";
        break;
    case ModelProvider::minimax:
        request.url = m_endpoints.url(provider, QStringLiteral("/v1/query"));
        request.headers = {{"Authorization", bearer}};
        request.body =
            R"({"model":"abab6.5-chat","messages":[{"role":"user","content":"test"}],"stream":false,"max_tokens":1})";
        break;
    }
    return request;
}

KeyTestResult SettingsService::judgeKeyTest(const HttpOutcome &outcome)
{
    if (!outcome.isHttp()) {
        log(lcAssistant(), QStringLiteral("API Key 测试失败: ") + outcome.transportLogText());
        log(lcAssistant(), QStringLiteral("详细错误: ") + outcome.transportLogText());
        // The code stays at -1 because there was no HTTP status. When transportText is set,
        // description() prefers it to the message given here.
        KeyTestError error{KeyTestError::Kind::transport, outcome.transportError};
        error.transportText = outcome.transportSource;
        return error;
    }
    const int status = *outcome.status;
    log(lcAssistant(), QStringLiteral("HTTP 响应状态码: %1").arg(status));
    // Must come before the general 4xx check, which would also match. So 403 is a rejected key,
    // 429 a client error, and both 302 and 500 fall through to serverError.
    if (status == 401 || status == 403)
        return KeyTestError{KeyTestError::Kind::rejectedKey, QStringLiteral("API Key 无效或已过期"), status};
    if (status >= 200 && status <= 299) {
        log(lcAssistant(), QStringLiteral("API Key 测试成功!"));
        return true;
    }
    if (status >= 400 && status <= 499)
        return KeyTestError{KeyTestError::Kind::clientError, QStringLiteral("客户端请求错误 (HTTP %1)").arg(status),
                            status};
    return KeyTestError{KeyTestError::Kind::serverError, QStringLiteral("服务器错误 (HTTP %1)").arg(status), status};
}

QFuture<KeyTestResult> SettingsService::testAPIKey(const QString &key, ModelProvider provider, QObject *owner)
{
    const HttpRequest request = keyTestRequest(key, provider);
    // Checked before anything is logged or sent; the caller gets a finished future.
    if (!request.url.isValid())
        return readyFuture<KeyTestResult>(
            KeyTestError{KeyTestError::Kind::invalidEndpoint, QStringLiteral("无效的 API 端点")});
    // Only the URL and the method are logged, as the headers carry the key.
    log(lcAssistant(), QStringLiteral("正在测试 API Key 连接..."));
    log(lcAssistant(), QStringLiteral("URL: ") + request.url.toString());
    log(lcAssistant(), QStringLiteral("Method: ") + QString::fromLatin1(request.method));

    auto promise = std::make_shared<QPromise<KeyTestResult>>();
    promise->start();
    QFuture<KeyTestResult> future = promise->future();
    // The key is masked in both forms of the transport error before judging, because judgeKeyTest
    // logs the text and copies it into the error it returns.
    onResult(owner ? owner : this, sendHttp(request, owner), [promise, key](HttpOutcome outcome) {
        outcome.transportError = withoutKey(outcome.transportError, key);
        if (outcome.transportSource)
            outcome.transportSource = withoutKey(*outcome.transportSource, key);
        promise->addResult(judgeKeyTest(outcome));
        promise->finish();
    });
    return future;
}

} // namespace kv
