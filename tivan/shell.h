#pragma once
#include "tevrak/link/link_session.h"

namespace tivan {

struct Context : tevrak::link::LinkSession {
    explicit Context(tevrak::Devices& devices);
};

int runProgram(Context& cx);

}  // namespace tivan
