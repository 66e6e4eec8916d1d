/*
 * Closes a descriptor and passes on no result.
 */
#include "tevrak/platform/host_fd.h"

#include <unistd.h>

namespace tevrak {

void closeDescriptor(int fd) { ::close(fd); }

}  // namespace tevrak
