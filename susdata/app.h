#pragma once
// The susdata command: its command line, the checks on its files, and the
// exit status (0 every record read, 1 some skipped, 2 usage errors and
// files that cannot be read or written).
#include <ostream>

#include "susdata/output.h"

namespace susdata {

int run(int argc, const char* const* argv, Sink& out, std::ostream& err);

}  // namespace susdata
