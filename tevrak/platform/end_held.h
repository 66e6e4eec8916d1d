#pragma once
// A step that must not be cut in two. While an EndHeld lives, a request to
// end the program from outside (the terminal closed, Ctrl-C, SIGTERM; on
// Windows the console window closed or Ctrl-C) waits, and the program ends
// as soon as the last one has gone. A data record and its journal line are
// written under one, so that neither is left without the other.
namespace tevrak {

class EndHeld {
public:
    EndHeld();
    ~EndHeld();
    EndHeld(const EndHeld&) = delete;
    EndHeld& operator=(const EndHeld&) = delete;
};

// For a host whose end from outside comes as a call (Windows' console
// control handler), before it lets the program end: returns once no step
// is held, and from then on none is begun. Where the end comes as a signal
// the held steps keep it waiting instead, and this is not defined.
void endHeldSteps();

}  // namespace tevrak
