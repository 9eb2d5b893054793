// The network module's entry: the only symbols it exports.
#include "transport/CurlTransport.h"

extern "C" __attribute__((visibility("default"))) int kelvarion_net_interface_version()
{
    return kv::net::transportInterfaceVersion;
}

// Made on the network thread by the first request, and kept for the life of the process: its
// connections serve every later request.
extern "C" __attribute__((visibility("default"))) kv::net::Transport *kelvarion_net_transport()
{
    static kv::curl::CurlTransport *transport = new kv::curl::CurlTransport;
    return transport;
}
