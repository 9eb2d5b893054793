#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kv {

// Where one request goes: through `proxy`, written as curl takes it ("http://host:3128",
// "socks5h://user:pw@host:1080", "host:3128"), or straight to its host when that is empty.
struct ProxyRoute
{
    QByteArray proxy;
    // Hosts that bypass the proxy, as the environment lists them; curl matches them.
    QByteArray noProxy;

    bool operator==(const ProxyRoute &) const = default;
};

// A variable of the environment; empty when unset.
using EnvironmentLookup = std::function<QByteArray(const char *name)>;
// Qt's system proxy query: the desktop's answers for one URL, in its order.
using DesktopProxyQuery = std::function<QList<QNetworkProxy>(const QUrl &url)>;

// The route the environment names for `url`, read with curl's meaning: "<scheme>_proxy" in
// lower case, then (for every scheme but http, whose upper-case name a web server's CGI
// environment can set) in upper case, then "all_proxy", then "ALL_PROXY"; "no_proxy" or
// "NO_PROXY" lists the hosts that bypass it. None when no proxy variable is set for the scheme.
std::optional<ProxyRoute> environmentRoute(const QUrl &url, const EnvironmentLookup &env);

// Where the environment names none: the desktop's answer, with the environment's
// exemptions still applying. May block (a PAC file, the desktop's settings service).
ProxyRoute desktopRoute(const QUrl &url, const EnvironmentLookup &env, const DesktopProxyQuery &desktop);

// The first of the desktop's answers a request can take, as curl's proxy; empty for a direct
// connection. A SOCKS5 proxy resolves host names itself, as Qt's own socket does.
QByteArray curlProxy(const QList<QNetworkProxy> &answers);

// Whether `host` is exempt from the proxy by `noProxy`, matched as curl matches it: "*"
// alone exempts every host; a name exempts itself and every host below it (a leading dot
// and the URL's port do not matter); an address or a network ("10.0.0.0/8") exempts the
// addresses in it.
bool bypassesProxy(const QString &host, const QByteArray &noProxy);

// The process's environment and Qt's system proxy query.
EnvironmentLookup processEnvironment();
DesktopProxyQuery systemProxyQuery();

} // namespace kv
