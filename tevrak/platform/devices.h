#pragma once
// The old PC's devices as one program sees them. Each program's context
// holds one Devices; tests build it from in-memory parts.
#include "tevrak/platform/clock.h"
#include "tevrak/platform/dos_files.h"
#include "tevrak/platform/keyboard.h"
#include "tevrak/platform/printer.h"
#include "tevrak/platform/screen.h"
#include "tevrak/platform/serial.h"

namespace tevrak {

struct Devices {
    Screen& screen;
    Keyboard& keyboard;
    Clock& clock;
    Printer& printer;
    DosFileSystem& files;
    SerialPorts& serialPorts;
};

// A pause of whole seconds that a key ends early; the key stays waiting
// for whatever reads keys next, as it did on the old PC.
inline void pauseSeconds(Devices& dev, double seconds) { dev.keyboard.keyWaiting(seconds); }

// A message that the next step would clear at once is drawn and stays
// readable for a second (or as long as given); a key ends the hold early
// and is left for the next prompt.
inline constexpr double messageHoldSeconds = 1.0;
inline void holdMessage(Devices& dev, double seconds = messageHoldSeconds) {
    dev.screen.show();
    dev.keyboard.keyWaiting(seconds);
}

// Returns once more than `seconds` have passed; keys do not shorten it.
inline void waitSeconds(Devices& dev, double seconds) {
    dev.clock.sleepUntil(dev.clock.now() + seconds);
}

}  // namespace tevrak
