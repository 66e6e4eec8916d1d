#pragma once
// The few POSIX names the readers of susdata use that Windows' C library
// lacks, given their Windows meaning (the build includes this file first):
// no FIFOs, serial carriers or inherited descriptors to guard against when
// a data file is opened, and open() in binary mode (binmode.o).
#include <fcntl.h>
#include <sys/stat.h>

#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef F_GETFL
#define F_GETFL 3
#define F_SETFL 4
inline int fcntl(int, int, int = 0) { return 0; }
#endif
#ifndef S_ISFIFO
#define S_ISFIFO(m) (((m) & _S_IFMT) == _S_IFIFO)
#endif
