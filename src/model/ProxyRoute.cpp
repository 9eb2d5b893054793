/*
 * Works out which proxy a request takes and which hosts skip it. environmentRoute reads the proxy
 * variables and gives nothing when none is set; desktopRoute asks the desktop query instead and
 * has curlProxy turn the answers into one proxy text. Both attach the environment's exemption
 * list, the kind of list bypassesProxy matches a host against. The environment and the desktop
 * query are passed in as functions, so no state is kept here.
 */
#include "model/ProxyRoute.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>

namespace kv {

namespace {

// A variable set to an empty text counts as unset, so the search goes on to the next name.
QByteArray firstSet(const EnvironmentLookup &env, std::initializer_list<QByteArray> names)
{
    for (const QByteArray &name : names) {
        const QByteArray value = env(name.constData());
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QByteArray environmentNoProxy(const EnvironmentLookup &env)
{
    return firstSet(env, {"no_proxy", "NO_PROXY"});
}

bool addressMatches(const QHostAddress &host, const QString &token)
{
    const qsizetype slash = token.indexOf(u'/');
    const QHostAddress network(slash < 0 ? token : token.left(slash));
    if (network.isNull() || network.protocol() != host.protocol())
        return false;
    const int full = host.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    bool ok = true;
    const int bits = slash < 0 ? full : token.mid(slash + 1).toInt(&ok);
    return ok && bits >= 0 && bits <= full && host.isInSubnet(network, bits);
}

} // namespace

std::optional<ProxyRoute> environmentRoute(const QUrl &url, const EnvironmentLookup &env)
{
    const QByteArray scheme = url.scheme().toLower().toLatin1();
    const QByteArray lower = scheme + "_proxy";
    QByteArray proxy = env(lower.constData());
    if (proxy.isEmpty() && scheme != "http")
        proxy = env(lower.toUpper().constData());
    if (proxy.isEmpty())
        proxy = firstSet(env, {"all_proxy", "ALL_PROXY"});
    if (proxy.isEmpty())
        return std::nullopt;
    return ProxyRoute{proxy, environmentNoProxy(env)};
}

ProxyRoute desktopRoute(const QUrl &url, const EnvironmentLookup &env, const DesktopProxyQuery &desktop)
{
    return ProxyRoute{curlProxy(desktop(url)), environmentNoProxy(env)};
}

QByteArray curlProxy(const QList<QNetworkProxy> &answers)
{
    // The desktop's order decides: unusable answers are skipped, but a NoProxy reached before a
    // usable proxy means a direct connection.
    for (const QNetworkProxy &answer : answers) {
        QUrl proxy;
        switch (answer.type()) {
        case QNetworkProxy::NoProxy:
            return {};
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
            proxy.setScheme(QStringLiteral("http"));
            break;
        case QNetworkProxy::Socks5Proxy:
            proxy.setScheme(QStringLiteral("socks5h"));
            break;
        default:
            continue; // a kind no request here can go through
        }
        if (answer.hostName().isEmpty())
            continue;
        proxy.setHost(answer.hostName());
        if (answer.port() != 0)
            proxy.setPort(answer.port());
        proxy.setUserName(answer.user());
        proxy.setPassword(answer.password());
        // Encoding keeps an "@" or ":" in the password from being read as a separator.
        return proxy.toEncoded();
    }
    return {};
}

bool bypassesProxy(const QString &host, const QByteArray &noProxy)
{
    const QString list = QString::fromLatin1(noProxy).trimmed();
    if (list == QLatin1String("*"))
        return true;
    QString name = host.toLower();
    // QHostAddress does not parse the brackets a URL puts round an IPv6 address.
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    while (name.endsWith(u'.'))
        name.chop(1);
    const QHostAddress address(name);
    for (QString token : QString(list).replace(u' ', u',').replace(u'\t', u',').split(u',', Qt::SkipEmptyParts)) {
        token = token.toLower();
        if (!address.isNull()) {
            if (addressMatches(address, token))
                return true;
            continue;
        }
        while (token.endsWith(u'.'))
            token.chop(1);
        if (token.startsWith(u'.'))
            token.remove(0, 1);
        // The added dot makes "example.com" cover "a.example.com" but not "notexample.com".
        if (!token.isEmpty() && (name == token || name.endsWith(u'.' + token)))
            return true;
    }
    return false;
}

EnvironmentLookup processEnvironment()
{
    return [](const char *name) { return qgetenv(name); };
}

DesktopProxyQuery systemProxyQuery()
{
    return [](const QUrl &url) { return QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url)); };
}

} // namespace kv
