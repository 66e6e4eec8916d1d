#include "tevrak/platform/host_devices.h"

namespace tevrak {

HostDevices::HostDevices()
    : printer_(HostPrinter::defaultTarget()),
      files_(DosFileSystem::fromEnvironment()),
      serialPorts_(HostSerialPorts::fromEnvironment()),
      devices_{screen_, terminal_, clock_, printer_, files_, serialPorts_} {
    screen_.attach(&terminal_);
}

HostDevices::~HostDevices() { screen_.attach(nullptr); }

}  // namespace tevrak
