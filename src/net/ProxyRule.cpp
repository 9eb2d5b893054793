/*
 * Decides which proxy a request goes through, from environment variables or from the desktop's
 * settings. The environment half is plain functions over a lookup passed in. The desktop half is
 * DesktopProxies: known() answers from its cache, and ask() runs the slow query on another thread,
 * whose result comes back through answered(). Cache, tickets and settings mark have no lock, so
 * they must be touched on the object's own thread only.
 */
#include "net/ProxyRule.h"

#include "model/Deliver.h"
#include "model/Unjoined.h"

#include <QFile>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QStandardPaths>

#include <sys/stat.h>

namespace kv {

namespace {

// The order of the names is their precedence; a variable set to an empty value is passed over like
// an unset one.
QByteArray firstSet(const EnvironmentLookup &env, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QByteArray value = env(name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// The origin a desktop's answer holds for: a PAC file may answer by scheme, host and port.
QString originOf(const QUrl &url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + u':'
        + QString::number(url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

} // namespace

// no_proxy alone is enough: the environment then decides, environmentRoute finds no proxy, and the
// request goes direct without the desktop being asked.
bool environmentNamesProxies(const EnvironmentLookup &env)
{
    return !firstSet(env,
                     {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                      "NO_PROXY"})
                .isEmpty();
}

ProxyRoute environmentRoute(const QUrl &url, const EnvironmentLookup &env)
{
    ProxyRoute route;
    route.noProxy = firstSet(env, {"no_proxy", "NO_PROXY"});
    const QByteArray scheme = url.scheme().toLower().toLatin1();
    QByteArrayList names{scheme + "_proxy"};
    // For an https address the names tried are https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY; for
    // http the list is http_proxy, all_proxy, ALL_PROXY, so HTTP_PROXY never supplies a route.
    if (scheme != "http")
        names.append(names.first().toUpper());
    names << "all_proxy"
          << "ALL_PROXY";
    for (const QByteArray &name : std::as_const(names)) {
        const QByteArray value = env(name.constData());
        if (!value.isEmpty()) {
            route.proxy = value;
            route.origin = name;
            break;
        }
    }
    return route;
}

QByteArray curlProxy(const QList<QNetworkProxy> &answers)
{
    for (const QNetworkProxy &answer : answers) {
        QUrl proxy;
        switch (answer.type()) {
        case QNetworkProxy::NoProxy:
            // A direct answer ends the search, even if a proxy follows it in the list.
            return {};
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
            proxy.setScheme(QStringLiteral("http"));
            break;
        case QNetworkProxy::Socks5Proxy:
            // With socks5h curl leaves resolving the host name to the proxy; plain socks5 would
            // resolve it here.
            proxy.setScheme(QStringLiteral("socks5h"));
            break;
        default:
            continue; // a kind no request here can go through
        }
        if (answer.hostName().isEmpty())
            continue;
        proxy.setHost(answer.hostName());
        // Port 0 means none was given; it is left out so that curl's default applies.
        if (answer.port() != 0)
            proxy.setPort(answer.port());
        proxy.setUserName(answer.user());
        proxy.setPassword(answer.password());
        // Encoded, so that reserved characters in the login cannot break the address: a password
        // "p@s" becomes "p%40s".
        return proxy.toEncoded();
    }
    return {};
}

EnvironmentLookup processEnvironment()
{
    return [](const char *name) { return qgetenv(name); };
}

DesktopProxyQuery systemProxyQuery()
{
    return [](const QUrl &url) { return QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url)); };
}

QByteArray desktopSettingsMark()
{
    // Where they are stored is asked once: the mark is taken for every request the desktop routes.
    static const QList<QByteArray> files = [] {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return QList<QByteArray>{QFile::encodeName(config + QStringLiteral("/dconf/user")),
                                 QFile::encodeName(config + QStringLiteral("/kioslaverc"))};
    }();
    QByteArray mark;
    for (const QByteArray &file : files) {
        struct stat seen
        { };
        // A missing file still leaves a sign, so creating or removing one changes the mark.
        if (::stat(file.constData(), &seen) != 0) {
            mark += '-';
            continue;
        }
        // The inode shows a file replaced by renaming another over it, the nanoseconds two writes
        // within one second.
        const qint64 fields[] = {qint64(seen.st_ino), qint64(seen.st_size), qint64(seen.st_mtim.tv_sec),
                                 qint64(seen.st_mtim.tv_nsec)};
        mark.append(reinterpret_cast<const char *>(fields), sizeof fields);
    }
    return mark;
}

DesktopProxies::DesktopProxies(DesktopProxyQuery query, SettingsMark mark, QObject *parent)
    : QObject(parent)
    , m_query(std::move(query))
    , m_mark(std::move(mark))
{ }

void DesktopProxies::checkMark()
{
    // Looked at once a second at most: a request routed by the desktop pays no file system calls.
    if (m_markChecked.isValid() && !m_markChecked.hasExpired(markCheckIntervalMs))
        return;
    m_markChecked.start();
    QByteArray now = m_mark();
    if (now == m_cachedMark)
        return;
    // Answers given under the old settings go together; the new mark is kept first, for queries
    // started from now on.
    m_cachedMark = std::move(now);
    m_cache.clear();
}

std::optional<ProxyRoute> DesktopProxies::known(const QUrl &url)
{
    checkMark();
    const auto found = m_cache.constFind(originOf(url));
    if (found == m_cache.cend())
        return std::nullopt;
    return *found;
}

quint64 DesktopProxies::ask(const QUrl &url, std::function<void(const ProxyRoute &)> answer)
{
    checkMark();
    const QString origin = originOf(url);
    // Counting starts at 1, which leaves 0 free for callers to mean no ticket.
    const quint64 ticket = ++m_lastTicket;
    m_waiting.emplace(ticket, std::move(answer));
    QList<quint64> &waiting = m_asking[origin];
    waiting.append(ticket);
    // Only the first ticket of an origin starts a query; a second request arriving meanwhile just
    // joins the list.
    if (waiting.size() > 1)
        return ticket; // its query is under way
    ++m_started;
    // The query keeps only what it owns: its starter may be gone when it returns.
    startUnjoined([query = m_query, url, origin, mark = m_cachedMark, delivery = Delivery(this), self = this] {
        ProxyRoute route;
        route.proxy = curlProxy(query(url));
        delivery.post([self, origin, mark, route] { self->answered(origin, mark, route); });
    });
    return ticket;
}

void DesktopProxies::forget(quint64 ticket)
{
    // Only the callback goes; the ticket stays listed under its origin, where answered() skips it,
    // and the query runs on for the cache.
    m_waiting.erase(ticket);
}

void DesktopProxies::answered(const QString &origin, const QByteArray &mark, const ProxyRoute &route)
{
    // If the settings changed during the query, its answer is not cached, but those waiting still
    // get it.
    if (mark == m_cachedMark)
        m_cache.insert(origin, route);
    // take() removes the origin before any callback runs, so a callback that asks again starts a
    // new query instead of joining a finished one.
    for (const quint64 ticket : m_asking.take(origin)) {
        const auto found = m_waiting.find(ticket);
        if (found == m_waiting.end())
            continue; // its request ended meanwhile
        // Moved out and erased before the call, because the callback may itself call ask() or
        // forget() and change the map.
        const auto answer = std::move(found->second);
        m_waiting.erase(found);
        answer(route);
    }
}

} // namespace kv
