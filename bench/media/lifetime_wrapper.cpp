// Stands in for whisper-cli in the transcription benchmark: runs the program named in
// KELVARION_BENCH_WRAPPED with this program's arguments and, once it has ended, appends to
// the file named in KELVARION_BENCH_LIFETIMES one line "BEGIN END": the monotonic clock's
// nanoseconds when this program began and when the wrapped one had ended. It then ends as
// the wrapped program did. Plain C++ on libc only, so that it starts in a moment.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

} // namespace

int main(int, char **argv)
{
    const long long begin = nowNs();
    const char *wrapped = std::getenv("KELVARION_BENCH_WRAPPED");
    const char *lifetimes = std::getenv("KELVARION_BENCH_LIFETIMES");
    if (!wrapped || !lifetimes) {
        std::fprintf(stderr, "KELVARION_BENCH_WRAPPED and KELVARION_BENCH_LIFETIMES must name files\n");
        return 127;
    }
    const pid_t child = fork();
    if (child < 0)
        return 127;
    if (child == 0) {
        // Ends with this program, as whisper-cli ends with the application.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        argv[0] = const_cast<char *>(wrapped);
        execv(wrapped, argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 127;
    }
    const long long end = nowNs();
    if (FILE *file = std::fopen(lifetimes, "a")) {
        std::fprintf(file, "%lld %lld\n", begin, end);
        std::fclose(file);
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        std::raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
