#pragma once

#include "assistant/HttpExchange.h"
#include "assistant/ProviderEndpoints.h"
#include "assistant/SecretStore.h"
#include "model/AISettings.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QNetworkAccessManager;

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
    QString description() const { return m_message; }
    // The HTTP status, -1 when there was none.
    int code() const { return m_code; }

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

// The one home of the AI settings ("settings.json" beside the database) and of the
// provider API key (the system keyring, never a file). Reads go to the file and the
// keyring every time; nothing is cached.
class SettingsService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *settingsFileName = "settings.json";
    static constexpr const char *keychainServiceName = "com.kelvarion.settings";
    static constexpr const char *apiKeyAccountName = "api-key";

    // The key's item in the system keyring, asked off the caller's thread.
    static std::unique_ptr<SecretStore> systemKeyring();

    // `settingsFolder` empty means "kelvarion" under the user's data folder.
    SettingsService(SecretStore &secrets, QNetworkAccessManager &network, ProviderEndpoints endpoints = {},
                    QString settingsFolder = {}, QObject *parent = nullptr);

    // The file's location; creates its folder (private to the user) when missing.
    // Empty when the folder cannot be created.
    QString settingsURL() const;
    // Never fails: the defaults when there is no file or it is not valid settings.
    AppSettings loadSettings() const;
    // Pretty-printed, keys in the order provider, modelName, maxTokens, temperature, version.
    static QByteArray settingsFileText(const AppSettings &settings);

    QFuture<KeyringResult<std::optional<QString>>> loadAPIKey();
    QFuture<KeyringResult<std::monostate>> saveAPIKey(const QString &key);
    QFuture<KeyringResult<std::monostate>> deleteAPIKey();

    // Applies the key change, then replaces the file in one step, then posts
    // "settingsDidChange". Stops at the first failure: a refused key change leaves the
    // file alone. The save finishes even when its caller is gone.
    QFuture<Result<std::monostate, SettingsSaveError>> saveSettings(const AppSettings &settings, KeyChange change,
                                                                    const QString &key = {});

    // One small authenticated request to the provider, judged by its status alone.
    // The request belongs to `owner` and dies with it.
    QFuture<KeyTestResult> testAPIKey(const QString &key, ModelProvider provider, QObject *owner);
    // The request the test sends (exposed for tests and benchmarks).
    HttpRequest keyTestRequest(const QString &key, ModelProvider provider) const;
    static KeyTestResult judgeKeyTest(const HttpOutcome &outcome);

    const ProviderEndpoints &endpoints() const { return m_endpoints; }
    QNetworkAccessManager &network() const { return m_network; }

private:
    QString writeSettingsFile(const AppSettings &settings) const;

    SecretStore &m_secrets;
    QNetworkAccessManager &m_network;
    ProviderEndpoints m_endpoints;
    QString m_folder;
};

} // namespace kv
