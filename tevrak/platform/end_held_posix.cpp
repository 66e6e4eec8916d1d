#include "tevrak/platform/end_held.h"

#include <pthread.h>

#include <initializer_list>

namespace tevrak {

// Blocked, the signals stay pending and are taken when the mask is put back.
EndHeld::EndHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &saved_);
}

EndHeld::~EndHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace tevrak
