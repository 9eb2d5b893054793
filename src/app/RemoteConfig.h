#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <variant>

namespace kv {
struct TransferResult;
}

namespace kv {

// The document published next to each release: the newest version and whether
// older versions must upgrade.
struct RemoteConfig
{
    bool forceUpgrade = false;
    QString message;
    QString downloadUrl;
    QString version;
};

struct RemoteConfigDecodeError
{
    enum class Kind { typeMismatch, keyMissing, dataCorrupted, other };
    RemoteConfigDecodeError(Kind kind = Kind::other, QString message = {})
        : message(std::move(message))
        , m_kind(kind)
    { }

    QString message; // expected type name, missing field name or a description

    Kind kind() const { return m_kind; }
    QString description() const;

private:
    Kind m_kind;
};

// "force_upgrade" -> "forceUpgrade"; leading and trailing underscores stay.
QString convertFromSnakeCase(const QString &key);

// Strict decoding: all four members are required with their JSON types; keys are
// compared after snake-case conversion; unknown keys are ignored.
std::variant<RemoteConfig, RemoteConfigDecodeError> decodeRemoteConfig(const QByteArray &body);

// Compares major and minor numbers only; pieces that are not integers are dropped.
bool isNewerVersion(const QString &remote, const QString &current);

// The download link is opened only when it is an https URL with a host.
std::optional<QUrl> httpsDownloadUrl(const QString &text);

// "https://<host>/app-config.json", or empty when the host is not configured.
QString configURLForHost(const QString &host);

enum class AlertResponse { First, Second, Dismissed };

struct UpgradeAlert
{
    bool warning = false; // forced upgrade
    QString title;
    QString text;
    QStringList buttons;
};

// Shows an alert; the future gets the chosen button. The window implements it, tests fake it.
class UpgradeAlertPresenter
{
public:
    virtual ~UpgradeAlertPresenter() = default;
    virtual QFuture<AlertResponse> present(const UpgradeAlert &alert) = 0;
};

// What the check asks of the desktop it runs on.
class UpgradeHost
{
public:
    virtual ~UpgradeHost() = default;
    // Hands a download link to the system; false when nothing opened it.
    virtual bool openUrl(const QUrl &url) = 0;
    // Ends the application (after a forced upgrade).
    virtual void quit() = 0;
    // Whether the system reports no network at all; asked only after a connection error.
    virtual bool isOffline() const = 0;
};

// The system's URL handler, the application's event loop and the system's network information.
class SystemUpgradeHost : public UpgradeHost
{
public:
    bool openUrl(const QUrl &url) override;
    void quit() override;
    bool isOffline() const override;
};

// The bounds of one check: the limit of the whole exchange, and the most of the document
// that is read.
struct RemoteConfigOptions
{
    std::chrono::milliseconds timeout{10000};
    qint64 maxBodyBytes = 1024 * 1024;
    // Certificate authorities (PEM) trusted besides the system's: only tests, for their own peer.
    QByteArray extraTrustedCertificates{};
};

class RemoteConfigService : public QObject
{
    Q_OBJECT
public:
    RemoteConfigService(const QString &configURL, const QString &currentVersion, UpgradeAlertPresenter *presenter,
                        UpgradeHost &host, RemoteConfigOptions options = {}, QObject *parent = nullptr);

    QString configURL() const { return m_configURL; }

    // Starts the request and returns at once.
    void checkForUpdates();

    // Seconds as the timeout log line shows them: 10.0, 0.25.
    static QString timeoutText(std::chrono::milliseconds timeout);

signals:
    // The answer has been handled (an alert may still be waiting for the user).
    void checkFinished();

private:
    void handleReply(const TransferResult &result);
    void handleConfig(const RemoteConfig &config);
    void showForceUpgradeAlert(const RemoteConfig &config);
    void showUpdateAlert(const RemoteConfig &config);
    bool openDownloadUrl(const QString &downloadUrl);
    QString currentAppVersion() const;

    QString m_configURL;
    QString m_currentVersion;
    UpgradeAlertPresenter *m_presenter;
    RemoteConfigOptions m_options;
    UpgradeHost &m_host;
};

} // namespace kv
