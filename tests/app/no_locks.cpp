// Loaded before the C library (LD_PRELOAD), makes every flock() fail as it does on a file
// system that keeps no locks: NFS mounted without its lock service answers ENOLCK.
#include <cerrno>

extern "C" int flock(int, int)
{
    errno = ENOLCK;
    return -1;
}
