#pragma once

#include "net/Transport.h"

#include <curl/curl.h>

#include <map>
#include <memory>

namespace kv::curl {

class Exchange;
class NetworkLoop;

// The module's transport: libcurl's one multi handle, driven by the network thread's event loop,
// with one easy handle per exchange. Connections stay in the multi handle's cache between
// exchanges; TLS sessions are shared, so a new connection to a known host resumes one.
class CurlTransport final : public net::Transport
{
public:
    CurlTransport();
    ~CurlTransport() override;

    quint64 start(net::TransferOrder order, Done done) override;
    void cancel(quint64 exchange) override;

    // libcurl is done with an exchange: it leaves, and its caller gets its result.
    void ended(quint64 exchange, CURLcode code);

private:
    // Starts `exchange` under its number, or gives its caller why it could not go out.
    void begin(quint64 id, std::unique_ptr<Exchange> exchange);

    std::unique_ptr<NetworkLoop> m_loop;
    std::map<quint64, std::unique_ptr<Exchange>> m_exchanges;
    // The login schemes each proxy (as written) offered when it refused a request: later
    // requests offer it only those, so that a proxy taking Basic gets the login at once.
    std::map<QByteArray, long> m_proxySchemes;
    quint64 m_last = 0;
};

} // namespace kv::curl
