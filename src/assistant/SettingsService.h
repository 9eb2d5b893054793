#pragma once

#include "assistant/HttpExchange.h"
#include "assistant/ProviderEndpoints.h"
#include "assistant/SecretStore.h"
#include "model/AISettings.h"
#include "model/Unjoined.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace kv {

// Why a key test did not pass: the text to show, and the HTTP status when there was one.
struct KeyTestError
{
    enum class Kind {
        invalidEndpoint, // the provider's address is not a valid URL
        transport, // no HTTP answer; the message is the transport's own
        rejectedKey, // 401 or 403
        clientError, // any other 4xx
        serverError, // everything else that is not 2xx
    };
    KeyTestError(Kind kind, QString message, int code = -1)
        : m_kind(kind)
        , m_message(std::move(message))
        , m_code(code)
    { }

    Kind kind() const { return m_kind; }
    // A transport failure in the interface language installed now; the other texts as made.
    QString description() const { return transportText ? transportText->text() : m_message; }
    // The HTTP status, -1 when there was none.
    int code() const { return m_code; }

    // A transport failure's words by their key, so that they follow a language switch.
    std::optional<TransportText> transportText;

private:
    Kind m_kind;
    QString m_message;
    int m_code;
};

using KeyTestResult = Result<bool, KeyTestError>;

// Why the settings could not be saved; the old file and the old key are then unchanged.
struct SettingsSaveError
{
    enum class Kind {
        fileNotWritten, // the settings file could not be written
        keyNotStored, // the keyring refused the key change
    };
    SettingsSaveError(Kind kind, QString message)
        : m_kind(kind)
        , m_message(std::move(message))
    { }

    Kind kind() const { return m_kind; }
    QString description() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

// What a save does with the key in the keyring.
enum class KeyChange { keep, store, remove };

// Where the settings file lives and how long a read of it may keep its asker waiting.
struct SettingsFileOptions
{
    // Empty means "kelvarion" under the user's data folder.
    QString folder;
    // A read not done by then (the file is a FIFO, or on a network mount that went away) gives
    // the defaults; the read itself is left to end on its own.
    std::chrono::milliseconds readBound{std::chrono::seconds(5)};
};

// The one home of the AI settings ("settings.json" beside the database) and of the
// provider API key (the system keyring, never a file). Reads go to the file and the
// keyring every time; nothing is cached. The file is read and written on threads of their
// own, so a file that does not open holds up no caller.
class SettingsService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *settingsFileName = "settings.json";
    static constexpr const char *keychainServiceName = "com.kelvarion.settings";
    static constexpr const char *apiKeyAccountName = "api-key";

    // The key's item in the system keyring, asked off the caller's thread once `openAfter`
    // has finished (the keyring's module is loaded there with the first call).
    static std::unique_ptr<SecretStore> systemKeyring(QFuture<void> openAfter = QtFuture::makeReadyFuture());

    SettingsService(SecretStore &secrets, ProviderEndpoints endpoints = {}, SettingsFileOptions file = {},
                    QObject *parent = nullptr);

    // The file's location; creates its folder (private to the user) when missing.
    // Empty when the folder cannot be created. Works on the caller's thread.
    QString settingsURL() const;
    // What the file holds, delivered on this service's thread. Never fails: the defaults when
    // there is no file, it is not valid settings, or it has not been read within the bound;
    // while such a read is still stuck, later ones give the defaults at once.
    QFuture<AppSettings> loadSettings();
    // The same read, on the caller's thread and waiting for the file.
    AppSettings readSettingsFile() const;
    // Pretty-printed, keys in the order provider, modelName, maxTokens, temperature, version.
    static QByteArray settingsFileText(const AppSettings &settings);

    QFuture<KeyringResult<std::optional<QString>>> loadAPIKey();
    QFuture<KeyringResult<std::monostate>> saveAPIKey(const QString &key);
    QFuture<KeyringResult<std::monostate>> deleteAPIKey();

    // Applies the key change, then replaces the file in one step, then posts
    // "settingsDidChange". Stops at the first failure: a refused key change leaves the
    // file alone. The save finishes even when its caller is gone, and only once the file is
    // written; saves are written in the order made.
    QFuture<Result<std::monostate, SettingsSaveError>> saveSettings(const AppSettings &settings, KeyChange change,
                                                                    const QString &key = {});

    // One small authenticated request to the provider, judged by its status alone.
    // The request belongs to `owner` and dies with it.
    QFuture<KeyTestResult> testAPIKey(const QString &key, ModelProvider provider, QObject *owner);
    // The request the test sends (exposed for tests and benchmarks).
    HttpRequest keyTestRequest(const QString &key, ModelProvider provider) const;
    static KeyTestResult judgeKeyTest(const HttpOutcome &outcome);

    const ProviderEndpoints &endpoints() const { return m_endpoints; }

private:
    SecretStore &m_secrets;
    ProviderEndpoints m_endpoints;
    QString m_folder;
    std::chrono::milliseconds m_readBound;
    UnjoinedThreads m_fileWork;
    // The last write asked for; the next one starts once it has ended, so writes land in the
    // order made.
    QFuture<QString> m_lastWrite;
    // The last read that outlived its bound, while it is still under way.
    QFuture<AppSettings> m_stuckRead;
};

} // namespace kv
