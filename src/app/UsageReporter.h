#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QObject>
#include <QUrl>

#include <array>
#include <chrono>
#include <optional>

namespace kv {

class KVClientID;
enum class NetworkError : int;

// How the report is sent: the pause before each retry, the limit of each whole attempt,
// and the most of an answer's body that is read.
struct UsageReportOptions
{
    static constexpr int maxRetries = 3;
    std::array<std::chrono::milliseconds, maxRetries> retryDelays{std::chrono::seconds(2), std::chrono::seconds(4),
                                                                  std::chrono::seconds(8)};
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};
    qint64 maxBodyBytes = 1024 * 1024;
};

// Sends one anonymous launch record (install id, platform, version, time) to the
// usage table service; one row per installation, overwritten at each launch.
class KelvarionUsageReporter : public QObject
{
    Q_OBJECT
public:
    static constexpr char tablePath[] = "/rest/v1/kv_app_usage_users";
    static constexpr char platform[] = "Linux";
    static constexpr int maxRetries = UsageReportOptions::maxRetries;

    // Configured from the build settings.
    static KelvarionUsageReporter &shared();
    explicit KelvarionUsageReporter(KVClientID &clientId);

    KelvarionUsageReporter(const QString &serviceUrl, const QString &anonKey, const QString &version,
                           KVClientID &clientId, UsageReportOptions options = {}, QObject *parent = nullptr);

    // nullopt for an empty, placeholder, unparsable or insecure address, or an unusable key.
    static std::optional<QUrl> validatedServiceUrl(const QString &text);
    static std::optional<QString> validatedAnonKey(const QString &text);

    bool isConfigured() const { return m_serviceUrl && m_anonKey; }
    const UsageReportOptions &options() const { return m_options; }

    // Builds the request and starts it; returns at once.
    void reportLaunch();

    // The report's address and headers.
    struct Request
    {
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    std::optional<Request> makeRequest() const;
    QByteArray makeBody(const QDateTime &launchTime);

    // Whether an attempt that failed so is tried again: the network may come back.
    static bool isRetryable(NetworkError error);

signals:
    // After the last attempt; for tests and diagnostics.
    void finished(bool delivered);

private:
    void send(const Request &request, const QByteArray &body, int attempt);

    std::optional<QUrl> m_serviceUrl;
    std::optional<QString> m_anonKey;
    QString m_version;
    KVClientID &m_clientId;
    UsageReportOptions m_options;
};

} // namespace kv
