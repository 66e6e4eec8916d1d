#include "tevrak/platform/host_devices.h"

#include <csignal>

namespace tevrak {

HostDevices::HostDevices()
    : printer_(HostPrinter::defaultTarget()),
      files_(DosFileSystem::fromEnvironment()),
      serialPorts_(HostSerialPorts::fromEnvironment()),
      devices_{screen_, terminal_, clock_, printer_, files_, serialPorts_} {
    // A file-size limit must fail the write ("Disk full", files closed,
    // the terminal restored), not kill the program in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
    screen_.attach(&terminal_);
}

HostDevices::~HostDevices() { screen_.attach(nullptr); }

}  // namespace tevrak
