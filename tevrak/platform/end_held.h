#pragma once
// A step that must not be cut in two. While an EndHeld lives, a request to
// end the program from outside (the terminal closed, Ctrl-C, SIGTERM; on
// Windows the console window closed or Ctrl-C) waits, and the program ends
// as soon as the last one has gone. A data record and its journal line are
// written under one, so that neither is left without the other.
#ifndef _WIN32
#include <csignal>
#endif

namespace tevrak {

class EndHeld {
public:
    EndHeld();
    ~EndHeld();
    EndHeld(const EndHeld&) = delete;
    EndHeld& operator=(const EndHeld&) = delete;

private:
#ifndef _WIN32
    sigset_t saved_{};
#endif
};

#ifdef _WIN32
// For the console's control handler, before it lets the program end:
// returns once no step is held, and from then on none is begun.
void endHeldSteps();
#endif

}  // namespace tevrak
