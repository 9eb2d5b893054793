#pragma once

// What the network module (libcurl, loaded at run time) offers the network thread. The module is
// a library of its own, so that libcurl and the nineteen libraries it brings are not mapped before
// the window opens; it is loaded by the first request, on the network thread.
#include "net/HttpTransfer.h"
#include "net/ProxyRule.h"

#include <QDeadlineTimer>

#include <functional>

namespace kv::net {

// Everything one exchange needs, decided before it goes out.
struct TransferOrder
{
    TransferRequest request;
    TransferLimits limits;
    Redirects redirects = Redirects::refuse;
    ProxyRoute route;
    QByteArray userAgent;
    QDeadlineTimer deadline;
};

// The exchanges of the process, on the network thread: every call comes from there, and every
// answer is given there.
class Transport
{
public:
    using Done = std::function<void(TransferResult)>;

    virtual ~Transport() = default;
    // Starts one exchange; `done` is called once with its result (its errorText left for the
    // caller to fill in), unless `cancel` came first. Returns the exchange's number.
    virtual quint64 start(TransferOrder order, Done done) = 0;
    // Ends the exchange at once, closing a connection that is in the middle of an answer;
    // its `done` is never called.
    virtual void cancel(quint64 exchange) = 0;
};

// The module exports two symbols: the version of this interface it was built with, asked first,
// and the transport. Raise the version whenever `Transport` or a type it passes changes.
inline constexpr int transportInterfaceVersion = 1;
inline constexpr char transportVersionSymbol[] = "kelvarion_net_interface_version";
inline constexpr char transportEntryPoint[] = "kelvarion_net_transport";
using TransportEntryPoint = Transport *(*)();

} // namespace kv::net
