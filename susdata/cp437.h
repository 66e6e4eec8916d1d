#pragma once
// The converter lives with the journal, which writes names the same way.
#include "tevrak/journal/cp437.h"

namespace susdata {
using tevrak::journal::utf8FromCp437;
}  // namespace susdata
