#pragma once
// Windows has no terminal ioctls: the width of the text chart comes from
// COLUMNS, or is 80.
struct winsize {
    unsigned short ws_row, ws_col, ws_xpixel, ws_ypixel;
};
#define TIOCGWINSZ 0x5413
inline int ioctl(int, unsigned long, winsize*) { return -1; }
