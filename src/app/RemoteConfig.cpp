/*
 * Fetches a small JSON document over HTTPS and turns it into an upgrade alert when it names a
 * newer version. checkForUpdates starts the transfer; its result passes through handleReply, which
 * sorts out failures, then decodeRemoteConfig, then handleConfig, which compares versions and
 * queues one of the two alerts. The free functions do the parsing and checking without touching
 * the service's state. The presenter and the host are borrowed, so both must outlive the service.
 * checkFinished marks the end of the check on every path, including the ones that send no request.
 */
#include "app/RemoteConfig.h"

#include "model/Deliver.h"
#include "net/HttpTransfer.h"
#include "model/Log.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInformation>
#include <QRegularExpression>

namespace kv {

QString RemoteConfigDecodeError::description() const
{
    // For a type mismatch the message holds the expected type, such as "Bool", not the field's
    // name. A corrupted document gets a fixed text, so the parser's own message stays in the error
    // object and is not logged.
    switch (m_kind) {
    case Kind::typeMismatch:
        return QStringLiteral("❌ RemoteConfig: 字段类型不匹配 - 期望 ") + message;
    case Kind::keyMissing:
        return QStringLiteral("❌ RemoteConfig: 缺少必需字段 - ") + message;
    case Kind::dataCorrupted:
        return QStringLiteral("❌ RemoteConfig: 数据格式损坏");
    case Kind::other:
        break;
    }
    return QStringLiteral("❌ RemoteConfig: 配置解析失败 - ") + message;
}

// Strips the outer underscores, joins the words between them and puts the outer ones back.
// "_force_upgrade_" gives first = 1, the words "force" and "upgrade", and so "_forceUpgrade_".
QString convertFromSnakeCase(const QString &key)
{
    qsizetype first = 0;
    while (first < key.size() && key.at(first) == u'_')
        ++first;
    // A key that is empty or all underscores has no words; returning here keeps words.first()
    // below from meeting an empty list.
    if (first == key.size())
        return key;
    qsizetype last = key.size() - 1;
    while (last > first && key.at(last) == u'_')
        --last;

    // A single word returns untouched, so a key already written as "forceUpgrade" keeps its inner
    // capital. Doubled underscores inside a key count as one separator.
    const QStringList words = key.mid(first, last - first + 1).split(u'_', Qt::SkipEmptyParts);
    if (words.size() == 1)
        return key;
    QString joined = words.first();
    for (qsizetype i = 1; i < words.size(); ++i)
        joined += words.at(i).left(1).toUpper() + words.at(i).mid(1);
    return key.left(first) + joined + key.mid(last + 1);
}

namespace {

enum class JsonKind { Bool, String };

// Reads one required member in declaration order, so the first bad field decides the error.
std::optional<RemoteConfigDecodeError> readField(const QJsonObject &object, const QString &name, JsonKind kind,
                                                 QJsonValue &out)
{
    using Kind = RemoteConfigDecodeError::Kind;
    // A missing member and an explicit null are told apart, and null is tested before the type,
    // since it would otherwise be reported as a type mismatch. The output is written only when the
    // member passes.
    const auto it = object.constFind(name);
    if (it == object.constEnd())
        return RemoteConfigDecodeError{Kind::keyMissing, name};
    if (it->isNull())
        return RemoteConfigDecodeError{Kind::other, QStringLiteral("字段 %1 的值为 null").arg(name)};
    const bool matches = kind == JsonKind::Bool ? it->isBool() : it->isString();
    if (!matches)
        return RemoteConfigDecodeError{Kind::typeMismatch,
                                       kind == JsonKind::Bool ? QStringLiteral("Bool") : QStringLiteral("String")};
    out = *it;
    return std::nullopt;
}

// Keeps the integer pieces in order, so a dropped piece shifts the later ones forward: "1.beta.3"
// gives {1, 3}, and "v2.1" gives just {1}.
QList<qint64> versionNumbers(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    QList<qint64> numbers;
    for (const QString &piece : text.split(u'.', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok);
        // toLongLong skips spaces around the digits, so the pattern is what rejects a piece such
        // as " 2". The ok flag in turn rejects digits too large for 64 bits.
        if (ok && integer.match(piece).hasMatch())
            numbers.append(value);
    }
    return numbers;
}

// Qt reports a missing network as an ordinary connection error; only the system's own
// reachability tells it apart. Without a backend the state is unknown and counts as online.
bool systemReportsNoNetwork()
{
    // instance() is null until a backend has been loaded, so the load has to succeed before the
    // dereference below. Once loaded, later calls skip this step.
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    return QNetworkInformation::instance()->reachability() == QNetworkInformation::Reachability::Disconnected;
}

} // namespace

std::variant<RemoteConfig, RemoteConfigDecodeError> decodeRemoteConfig(const QByteArray &body)
{
    using Kind = RemoteConfigDecodeError::Kind;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // The parse error travels in the message for a caller to inspect; valid JSON with another
    // root, such as an array, is a type mismatch instead.
    if (parseError.error != QJsonParseError::NoError || document.isNull())
        return RemoteConfigDecodeError{Kind::dataCorrupted, parseError.errorString()};
    if (!document.isObject())
        return RemoteConfigDecodeError{Kind::typeMismatch, QStringLiteral("Object")};

    // Keys are converted before the lookup, so "download_url" and "downloadUrl" both satisfy the
    // same field. If two keys convert to the same name, the one visited last replaces the other.
    QJsonObject object;
    const QJsonObject raw = document.object();
    for (auto it = raw.constBegin(); it != raw.constEnd(); ++it)
        object.insert(convertFromSnakeCase(it.key()), it.value());

    QJsonValue forceUpgrade, message, downloadUrl, version;
    // Each tuple carries a pointer to its local value, which readField fills. The conversions
    // after the loop can rely on every value having the right type.
    for (const auto &[name, kind, out] : {std::tuple{QStringLiteral("forceUpgrade"), JsonKind::Bool, &forceUpgrade},
                                          std::tuple{QStringLiteral("message"), JsonKind::String, &message},
                                          std::tuple{QStringLiteral("downloadUrl"), JsonKind::String, &downloadUrl},
                                          std::tuple{QStringLiteral("version"), JsonKind::String, &version}}) {
        if (auto error = readField(object, name, kind, *out))
            return *error;
    }
    return RemoteConfig{forceUpgrade.toBool(), message.toString(), downloadUrl.toString(), version.toString()};
}

bool isNewerVersion(const QString &remote, const QString &current)
{
    const QList<qint64> r = versionNumbers(remote);
    const QList<qint64> c = versionNumbers(current);
    // value() gives 0 for an absent number, so "2" equals "2.0" and text without any number counts
    // as 0.0. Numbers are compared as integers: "1.10" is newer than "1.9", while "1.4.9" is not
    // newer than "1.4.0".
    const qint64 remoteMajor = r.value(0), remoteMinor = r.value(1);
    const qint64 currentMajor = c.value(0), currentMinor = c.value(1);
    return remoteMajor > currentMajor || (remoteMajor == currentMajor && remoteMinor > currentMinor);
}

std::optional<QUrl> httpsDownloadUrl(const QString &text)
{
    // QUrl stores the scheme in lower case, so a link starting with "HTTPS" passes the comparison
    // too.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString configURLForHost(const QString &host)
{
    QString trimmed = host.trimmed();
    // An unfilled template value counts as not configured. The empty result is what
    // checkForUpdates recognises as a reason to skip the check.
    if (trimmed.isEmpty() || trimmed.contains(QLatin1String("<YOUR")))
        return {};
    // The prefix is 8 characters long and is removed in any letter case, because it is added again
    // below. With the trailing slashes gone too, the path never starts with a double slash.
    if (trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        trimmed = trimmed.mid(8);
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return QStringLiteral("https://%1/app-config.json").arg(trimmed);
}

bool SystemUpgradeHost::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void SystemUpgradeHost::quit()
{
    // Queued, so the caller's handler returns before the event loop is told to end.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

bool SystemUpgradeHost::isOffline() const
{
    return systemReportsNoNetwork();
}

RemoteConfigService::RemoteConfigService(const QString &configURL, const QString &currentVersion,
                                         UpgradeAlertPresenter *presenter, UpgradeHost &host,
                                         RemoteConfigOptions options, QObject *parent)
    : QObject(parent)
    , m_configURL(configURL)
    , m_currentVersion(currentVersion)
    , m_presenter(presenter)
    , m_options(options)
    , m_host(host)
{ }

void RemoteConfigService::checkForUpdates()
{
    // Here and for an invalid URL, checkFinished is emitted before this function returns, so a
    // listener must be connected before the call.
    if (m_configURL.isEmpty()) {
        log(lcApp(), QStringLiteral("ℹ️ RemoteConfig: 未配置配置主机，跳过版本检查"));
        emit checkFinished();
        return;
    }
    const QUrl url(m_configURL, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        warn(lcApp(), QStringLiteral("❌ RemoteConfig: 无效的 URL - ") + m_configURL);
        emit checkFinished();
        return;
    }

    // The document carries no secret: redirects are followed, never from https to plain http.
    onResult(this,
             transferHttp({"GET", url, {}, {}, m_options.extraTrustedCertificates},
                          TransferLimits{m_options.timeout, m_options.maxBodyBytes}, Redirects::followSafe, this),
             [this](const TransferResult &result) {
                 handleReply(result);
                 emit checkFinished();
             });
}

QString RemoteConfigService::timeoutText(std::chrono::milliseconds timeout)
{
    // 10000 ms prints as "10" and gains ".0"; 250 ms is already "0.25". A number in exponent form
    // is left alone, since a suffix would garble it.
    QString seconds = QString::number(std::chrono::duration<double>(timeout).count(), 'g', 15);
    if (!seconds.contains(u'.') && !seconds.contains(u'e'))
        seconds += QLatin1String(".0");
    return seconds;
}

void RemoteConfigService::handleReply(const TransferResult &result)
{
    using Failure = TransferResult::Failure;
    switch (result.failure) {
    case Failure::timedOut:
        warn(lcApp(), QStringLiteral("⏱️ RemoteConfig: 请求超时 (%1s)").arg(timeoutText(m_options.timeout)));
        return;
    case Failure::bodyTooLarge:
    case Failure::transport:
        // The host is asked only when the transfer did not itself report an unreachable network.
        // Being offline is logged as ordinary information, other failures as warnings; the latter
        // need errorSource to be set.
        if (result.error == NetworkError::unreachable || m_host.isOffline())
            log(lcApp(), QStringLiteral("🌐 RemoteConfig: 网络未连接"));
        else
            warn(lcApp(), QStringLiteral("❌ RemoteConfig: 网络错误 - ") + result.errorSource->logText());
        return;
    case Failure::none:
        break;
    }

    // Any status but 200 ends the check, even another success code such as 204. A transfer without
    // a failure must carry a status, since it is dereferenced here.
    if (*result.status != 200) {
        warn(lcApp(), QStringLiteral("❌ RemoteConfig: HTTP 错误 - 状态码 %1").arg(*result.status));
        return;
    }
    // An empty body is no document: the decoding says so ("数据格式损坏").
    const QByteArray &body = result.body;
    const auto decoded = decodeRemoteConfig(body);
    if (const auto *decodeError = std::get_if<RemoteConfigDecodeError>(&decoded)) {
        warn(lcApp(), decodeError->description());
        return;
    }
    handleConfig(std::get<RemoteConfig>(decoded));
}

void RemoteConfigService::handleConfig(const RemoteConfig &config)
{
    const QString current = currentAppVersion();
    log(lcApp(),
        QStringLiteral("✅ RemoteConfig: 配置获取成功 - forceUpgrade: %1, 远程版本: %2, 当前版本: %3")
            .arg(boolText(config.forceUpgrade), config.version, current));
    if (!isNewerVersion(config.version, current)) {
        log(lcApp(), QStringLiteral("✅ RemoteConfig: 应用已是最新版本"));
        return;
    }
    // The lambda copies config, because the decoded value belongs to handleReply and is gone by
    // the time the alert runs. Queuing lets the reply handler finish first, and the call is
    // dropped if the service is destroyed meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, config] {
            if (config.forceUpgrade)
                showForceUpgradeAlert(config);
            else
                showUpdateAlert(config);
        },
        Qt::QueuedConnection);
}

QString RemoteConfigService::currentAppVersion() const
{
    // With the fallback, a remote "1.1" still raises an alert, while "1.0.5" does not.
    if (m_currentVersion.isEmpty()) {
        warn(lcApp(), QStringLiteral("⚠️ RemoteConfig: 无法获取应用版本号，使用默认值 1.0.0"));
        return QStringLiteral("1.0.0");
    }
    return m_currentVersion;
}

bool RemoteConfigService::openDownloadUrl(const QString &downloadUrl)
{
    // An empty or malformed link fails without a log line; a well-formed one that is not https
    // gets a warning below. Callers log success only on true.
    if (downloadUrl.isEmpty() || !QUrl(downloadUrl, QUrl::StrictMode).isValid())
        return false;
    const std::optional<QUrl> url = httpsDownloadUrl(downloadUrl);
    if (!url) {
        // The document is outside input: only a secure web link is handed to the system.
        warn(lcApp(),
             QStringLiteral("⚠️ RemoteConfig: 下载链接不是 https 地址，未打开 - ") + downloadUrl);
        return false;
    }
    return m_host.openUrl(*url);
}

void RemoteConfigService::showForceUpgradeAlert(const RemoteConfig &config)
{
    // Without a presenter nothing is shown and the application keeps running, even for a forced
    // upgrade.
    if (!m_presenter)
        return;
    const UpgradeAlert alert{true, QStringLiteral("版本已不再支持"), config.message, {QStringLiteral("前往下载")}};
    onResult(this, m_presenter->present(alert), [this, config](AlertResponse response) {
        if (response == AlertResponse::First && openDownloadUrl(config.downloadUrl))
            log(lcApp(), QStringLiteral("🔗 RemoteConfig: 已打开下载链接 - ") + config.downloadUrl);
        // Reached for every response, so closing the alert or failing to open the link also ends
        // the application.
        m_host.quit();
    });
}

void RemoteConfigService::showUpdateAlert(const RemoteConfig &config)
{
    if (!m_presenter)
        return;
    const UpgradeAlert alert{false,
                             QStringLiteral("发现新版本"),
                             config.message,
                             {QStringLiteral("立即更新"), QStringLiteral("稍后提醒")}};
    onResult(this, m_presenter->present(alert), [this, config](AlertResponse response) {
        switch (response) {
        case AlertResponse::First:
            // A link that cannot be opened only loses this log line; unlike the forced alert, no
            // answer here quits.
            if (openDownloadUrl(config.downloadUrl))
                log(lcApp(), QStringLiteral("🔗 RemoteConfig: 用户选择更新，已打开下载链接 - ") + config.downloadUrl);
            break;
        case AlertResponse::Second:
            log(lcApp(), QStringLiteral("⏰ RemoteConfig: 用户选择稍后更新，继续使用软件"));
            break;
        case AlertResponse::Dismissed:
            log(lcApp(), QStringLiteral("⏰ RemoteConfig: 用户关闭更新提示，继续使用软件"));
            break;
        }
    });
}

} // namespace kv
