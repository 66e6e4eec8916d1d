#include "tevrak/platform/end_held.h"

#include <pthread.h>

#include <csignal>
#include <initializer_list>

namespace tevrak {

namespace {
// The steps held on this thread, and its mask from before the first.
thread_local int held = 0;
thread_local sigset_t saved;
}  // namespace

// Blocked, the signals stay pending and are taken when the mask is put back.
EndHeld::EndHeld() {
    if (held++ > 0) return;
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &saved);
}

EndHeld::~EndHeld() {
    if (--held == 0) pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace tevrak
