#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>

namespace kv {

// Where one request goes: through `proxy`, written as curl takes it ("http://host:3128",
// "socks5h://user:pw@host:1080", "host:3128"), or straight to its host when that is empty.
struct ProxyRoute
{
    QByteArray proxy;
    // Hosts that go straight, as no_proxy lists them; curl matches them (its matcher is the
    // only one: whether a request went through the proxy is asked of curl, never guessed).
    QByteArray noProxy;
    // Where the proxy was named: the variable ("https_proxy"), or empty for the desktop.
    QByteArray origin;

    bool operator==(const ProxyRoute &) const = default;
};

// A variable of the environment; empty when unset.
using EnvironmentLookup = std::function<QByteArray(const char *name)>;
// Qt's system proxy query: the desktop's answers for one URL, in its order.
using DesktopProxyQuery = std::function<QList<QNetworkProxy>(const QUrl &url)>;

// The variables with which the environment takes the proxies over from the desktop: curl's
// ("<scheme>_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY") and
// "HTTP_PROXY", which curl never uses (a web server's CGI environment sets it from a request
// header) and which the desktop's query must not take up either. Empty counts as unset.
bool environmentNamesProxies(const EnvironmentLookup &env);

// The route the environment gives `url`, with curl's meaning of its variables:
// "<scheme>_proxy" in lower case, then (but for http) in upper case, then "all_proxy", then
// "ALL_PROXY"; no_proxy (or NO_PROXY) goes along for curl to match. Direct when none names one.
ProxyRoute environmentRoute(const QUrl &url, const EnvironmentLookup &env);

// The first of the desktop's answers a request can take, as curl's proxy; empty for a direct
// connection. A SOCKS5 proxy resolves host names itself, as Qt's own socket does.
QByteArray curlProxy(const QList<QNetworkProxy> &answers);

// The process's environment and Qt's system proxy query (libproxy: GNOME's or KDE's setting,
// a PAC file).
EnvironmentLookup processEnvironment();
DesktopProxyQuery systemProxyQuery();

// A mark of the desktop's proxy settings as stored (GNOME's dconf database, KDE's kioslaverc):
// it changes when they change.
QByteArray desktopSettingsMark();

// The desktop's answers, asked once for each origin (scheme, host and port) and kept for the
// session, until the desktop's settings change (looked at once a second at most). The query may take long (a PAC file, the
// settings service): it runs on a thread of its own for each origin, so a request whose route
// is known never waits for another's, and requests to one origin share one query. Lives on
// the network thread; what follows is called there.
class DesktopProxies : public QObject
{
public:
    using SettingsMark = std::function<QByteArray()>;

    explicit DesktopProxies(DesktopProxyQuery query = systemProxyQuery(), SettingsMark mark = desktopSettingsMark,
                            QObject *parent = nullptr);

    // The route already known for `url`'s origin.
    std::optional<ProxyRoute> known(const QUrl &url);
    // Asks the desktop for `url` (or joins the query under way for its origin); `answer` is
    // called once, later, on this object's thread, unless `forget` came first.
    quint64 ask(const QUrl &url, std::function<void(const ProxyRoute &)> answer);
    void forget(quint64 ticket);

    // Queries started so far, for tests.
    int queriesStarted() const { return m_started; }

    // How often the desktop's settings are looked at, at most: a change counts from then on.
    static constexpr int markCheckIntervalMs = 1000;

private:
    void answered(const QString &origin, const QByteArray &mark, const ProxyRoute &route);
    void checkMark();

    DesktopProxyQuery m_query;
    SettingsMark m_mark;
    QByteArray m_cachedMark;
    QElapsedTimer m_markChecked;
    QHash<QString, ProxyRoute> m_cache;
    // Origins being asked, with the tickets waiting for each.
    QHash<QString, QList<quint64>> m_asking;
    std::map<quint64, std::function<void(const ProxyRoute &)>> m_waiting;
    quint64 m_lastTicket = 0;
    int m_started = 0;
};

} // namespace kv
