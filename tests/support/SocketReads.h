#pragma once

// Bytes this process has taken in through recv() so far, every thread counted. The kernel's
// own count of what a process read (/proc/self/io) leaves recv() out, and libcurl reads its
// sockets with it. Targets that use it compile SocketReads.cpp, whose recv() stands in for
// the C library's for every library of the process and counts what it hands over.
long long bytesReceivedBySockets();
