// Linked into every executable of a build with ThreadSanitizer (see the top CMakeLists.txt).
//
// Qt starts a process with a clone that shares the parent's memory until the child execs
// (CLONE_VM | CLONE_VFORK). The sanitizer's runtime takes every clone() for a fork and runs its
// after-fork bookkeeping in the child, which there is the parent's own state (same memory, the
// starting thread's thread-local data). From then on the thread that started the process is
// misread: where other threads ran at the time (any Qt Test, with its watchdog), the runtime
// stops checking it altogether and a race of ours on it goes unreported; where it ran alone,
// its locks go unseen and two threads that take turns under one std::mutex read as a race.
// This clone hands such a clone to the runtime as a plain fork that still waits for the exec,
// as the runtime itself does with vfork(); every other clone passes unchanged.

#include <dlfcn.h>
#include <linux/sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" __attribute__((visibility("default"))) int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    // glibc's own clone() takes these three whatever the flags; read them all to pass them on.
    va_list rest;
    va_start(rest, arg);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);

    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const auto runtimeClone = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    constexpr int sharedUntilExec = CLONE_VM | CLONE_VFORK;
    if ((flags & sharedUntilExec) == sharedUntilExec && !(flags & CLONE_THREAD))
        flags &= ~CLONE_VM;
    return runtimeClone(fn, stack, flags, arg, parentTid, tls, childTid);
}
