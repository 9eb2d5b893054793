#include "SocketReads.h"

// Not <sys/socket.h>: a fortified build declares recv() there as an inline wrapper.
#include <dlfcn.h>
#include <sys/types.h>

#include <atomic>

namespace {

std::atomic<long long> s_received{0};

} // namespace

long long bytesReceivedBySockets()
{
    return s_received.load(std::memory_order_relaxed);
}

extern "C" ssize_t recv(int socket, void *buffer, size_t length, int flags)
{
    using Recv = ssize_t (*)(int, void *, size_t, int);
    static const Recv next = reinterpret_cast<Recv>(dlsym(RTLD_NEXT, "recv"));
    const ssize_t got = next(socket, buffer, length, flags);
    if (got > 0)
        s_received.fetch_add(got, std::memory_order_relaxed);
    return got;
}
