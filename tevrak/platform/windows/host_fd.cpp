/*
 * Closes a C runtime descriptor and drops the result, so a failed close goes unreported.
 */
#include "tevrak/platform/host_fd.h"

#include <io.h>

namespace tevrak {

void closeDescriptor(int fd) { ::_close(fd); }

}  // namespace tevrak
