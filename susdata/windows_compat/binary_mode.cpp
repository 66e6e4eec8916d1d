// Windows' C library opens files in text mode unless told otherwise; the
// data files' CR LF and every other byte must reach the readers as they are.
#include <fcntl.h>
#include <stdlib.h>

namespace {
const int binaryFiles = (_fmode = _O_BINARY);
}  // namespace
