// Preloaded into the quit probe. Holds back the TLS library's thread-end destructor (what it
// runs for a thread that used it) until the process's exit handlers have run: the order a busy
// machine gives a quit now and then, when the network thread is still ending while the process
// exits. Its own exit handler, the last to run, then waits for that thread to be gone, takes
// small blocks from the allocator once (where a block freed twice shows), and prints "ended".
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Destructor = void (*)(void *);

// How long either side waits for the other, in steps of 10 ms: a run that never gets there still
// ends (without "ended").
constexpr int waitSteps = 3000;
constexpr int maxHeld = 4;

std::atomic<bool> exitHandlersRan{false};
std::atomic<pid_t> heldThread{0};
Destructor held[maxHeld];
std::atomic<int> heldCount{0};

bool fromTlsLibrary(Destructor destructor)
{
    Dl_info info;
    return dladdr(reinterpret_cast<void *>(destructor), &info) != 0 && info.dli_fname
        && std::strstr(info.dli_fname, "libcrypto") != nullptr;
}

template <int I> void heldDestructor(void *value)
{
    for (int i = 0; i < waitSteps && !exitHandlersRan.load(); ++i)
        ::usleep(10000);
    held[I](value);
}

constexpr Destructor wrappers[maxHeld] = {&heldDestructor<0>, &heldDestructor<1>, &heldDestructor<2>,
                                          &heldDestructor<3>};

bool threadAlive(pid_t thread)
{
    return ::syscall(SYS_tgkill, ::getpid(), thread, 0) == 0;
}

void lastExitHandler()
{
    exitHandlersRan = true;
    const pid_t thread = heldThread.load();
    int i = 0;
    for (; thread != 0 && i < waitSteps && threadAlive(thread); ++i)
        ::usleep(10000);
    if (thread == 0 || i == waitSteps)
        return;
    void *blocks[64];
    for (void *&block : blocks)
        block = std::malloc(24);
    for (void *block : blocks)
        std::free(block);
    std::printf("ended\n");
    std::fflush(stdout);
}

// Registered before anything of the process: runs after every other exit handler.
__attribute__((constructor)) void registerLast()
{
    std::atexit(&lastExitHandler);
}

} // namespace

extern "C" int pthread_key_create(pthread_key_t *key, Destructor destructor)
{
    static const auto real =
        reinterpret_cast<int (*)(pthread_key_t *, Destructor)>(dlsym(RTLD_NEXT, "pthread_key_create"));
    if (destructor && fromTlsLibrary(destructor)) {
        const int slot = heldCount.fetch_add(1);
        if (slot < maxHeld) {
            held[slot] = destructor;
            destructor = wrappers[slot];
            // The thread that starts the library is the one whose end is held.
            pid_t none = 0;
            heldThread.compare_exchange_strong(none, pid_t(::syscall(SYS_gettid)));
        }
    }
    return real(key, destructor);
}
