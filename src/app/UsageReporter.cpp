/*
 * Posts one small JSON record to a web table and tells the outcome with a single signal. The
 * constructor checks the address and the key once; if either is refused, reportLaunch ends with
 * finished(false) and touches no network. Otherwise the request and body are built once and passed
 * along by send, which schedules itself again after a passing network failure until the retries
 * are used up. Every retry therefore carries the launch time of the first attempt.
 */
#include "app/UsageReporter.h"

#include "app/BuildSettings.h"
#include "app/KVClientID.h"
#include "model/Deliver.h"
#include "net/HttpTransfer.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace kv {

KelvarionUsageReporter &KelvarionUsageReporter::shared()
{
    // Never destroyed: its network access must not outlive the application object.
    static auto *instance = new KelvarionUsageReporter(KVClientID::shared());
    return *instance;
}

KelvarionUsageReporter::KelvarionUsageReporter(KVClientID &clientId)
    : KelvarionUsageReporter(QString::fromUtf8(build::usageServiceUrl), QString::fromUtf8(build::usageServiceKey),
                             QString::fromUtf8(build::appVersion), clientId)
{ }

KelvarionUsageReporter::KelvarionUsageReporter(const QString &serviceUrl, const QString &anonKey,
                                               const QString &version, KVClientID &clientId, UsageReportOptions options,
                                               QObject *parent)
    : QObject(parent)
    , m_serviceUrl(validatedServiceUrl(serviceUrl))
    , m_anonKey(validatedAnonKey(anonKey))
    , m_version(version)
    , m_clientId(clientId)
    , m_options(options)
{ }

std::optional<QUrl> KelvarionUsageReporter::validatedServiceUrl(const QString &text)
{
    if (text.isEmpty() || text.contains(QLatin1String("<YOUR")))
        return std::nullopt;
    // Strict mode refuses a malformed address instead of repairing it. The host test is needed as
    // well: a bare "example" parses as a valid relative path without a host.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // The key travels in the headers: plain http only to this machine.
    const bool loopback = url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback();
    if (url.scheme() != QLatin1String("https") && !(url.scheme() == QLatin1String("http") && loopback))
        return std::nullopt;
    return url;
}

std::optional<QString> KelvarionUsageReporter::validatedAnonKey(const QString &text)
{
    // Trimming removes line breaks at the ends, so the test below meets only those inside the key,
    // which would split the header line.
    const QString key = text.trimmed();
    if (key.isEmpty() || key.contains(QLatin1String("<YOUR")) || key.contains(u'\n'))
        return std::nullopt;
    return key;
}

std::optional<KelvarionUsageReporter::Request> KelvarionUsageReporter::makeRequest() const
{
    if (!isConfigured())
        return std::nullopt;
    QUrl url = *m_serviceUrl;
    QString path = url.path();
    // A configured path of "/api//" becomes "/api", and "/" becomes empty, so the table path,
    // which starts with a slash, never follows a second one.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QLatin1String(tablePath));
    // Together with the merge-duplicates preference below, this makes the POST update the row that
    // has the same client_id instead of failing on it. It replaces any query in the configured
    // address.
    url.setQuery(QStringLiteral("on_conflict=client_id"));
    if (!url.isValid())
        return std::nullopt;

    return Request{url,
                   {{"Content-Type", "application/json"},
                    {"apikey", m_anonKey->toUtf8()},
                    {"Authorization", "Bearer " + m_anonKey->toUtf8()},
                    {"Prefer", "resolution=merge-duplicates,return=minimal"}}};
}

QByteArray KelvarionUsageReporter::makeBody(const QDateTime &launchTime)
{
    // The time is written in UTC to whole seconds: 10:00 at two hours ahead of UTC becomes
    // 08:00:00Z.
    const QJsonObject body{
        {QStringLiteral("client_id"), m_clientId.value()},
        {QStringLiteral("platform"), QLatin1String(platform)},
        {QStringLiteral("version"), m_version.isEmpty() ? QStringLiteral("unknown") : m_version},
        {QStringLiteral("last_seen"), launchTime.toUTC().toString(Qt::ISODate)},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void KelvarionUsageReporter::reportLaunch()
{
    const std::optional<Request> request = makeRequest();
    // An unconfigured or unusable service skips the report silently: it is optional by design.
    if (!request) {
        // Emitted before reportLaunch returns, so a listener must be connected before the call.
        emit finished(false);
        return;
    }
    send(*request, makeBody(QDateTime::currentDateTimeUtc()), 0);
}

bool KelvarionUsageReporter::isRetryable(NetworkError error)
{
    // Timed out, the connection lost, no network, the host not found or not reachable.
    switch (error) {
    case NetworkError::timedOut:
    case NetworkError::closedEarly:
    case NetworkError::noAnswer:
    case NetworkError::sendFailed:
    case NetworkError::unreachable:
    case NetworkError::hostNotFound:
    case NetworkError::connectionRefused:
        return true;
    // Any error not listed ends the report at once.
    default:
        return false;
    }
}

void KelvarionUsageReporter::send(const Request &request, const QByteArray &body, int attempt)
{
    // The key travels in the headers: a redirect is not followed to the host it names.
    onResult(this,
             transferHttp({"POST", request.url, request.headers, body},
                          TransferLimits{m_options.requestTimeout, m_options.maxBodyBytes}, Redirects::refuse, this),
             [this, request, body, attempt](const TransferResult &result) {
                 // A completed transfer is not repeated, whatever its answer. The bound on attempt
                 // also keeps the index inside retryDelays: attempts 0, 1 and 2 wait 2, 4 and 8
                 // seconds by default, and attempt 3 is the last, four posts in all.
                 if (!result.completed() && isRetryable(result.error) && attempt < maxRetries) {
                     // The timer is tied to this object, so a retry still waiting is dropped if
                     // the reporter is destroyed.
                     QTimer::singleShot(m_options.retryDelays[attempt], this,
                                        [this, request, body, attempt] { send(request, body, attempt + 1); });
                     return;
                 }
                 // A report that was not delivered is dropped without a word: the user never waits for it.
                 emit finished(result.isSuccess());
             });
}

} // namespace kv
