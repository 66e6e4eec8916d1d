#include <windows.h>

#include "tevrak/platform/end_held.h"

namespace tevrak {

namespace {
// Steps hold it shared; the end of the program takes it whole and keeps it.
SRWLOCK steps = SRWLOCK_INIT;
}  // namespace

EndHeld::EndHeld() { AcquireSRWLockShared(&steps); }

EndHeld::~EndHeld() { ReleaseSRWLockShared(&steps); }

void endHeldSteps() { AcquireSRWLockExclusive(&steps); }

}  // namespace tevrak
