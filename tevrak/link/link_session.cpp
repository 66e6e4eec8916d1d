#include "tevrak/link/link_session.h"

namespace tevrak::link {

LinkSession::LinkSession(Devices& devices, ProgramKind kind)
    : dev(devices), program(kind), rangeFactorTable{0, 0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5, 10, 20, 50, 100} {}

LinkSession::~LinkSession() = default;

void closeAllFiles(LinkSession& s) {
    s.serialChannel.reset();
    s.dataChannel.close();
    s.settingsChannel.close();
}

}  // namespace tevrak::link
