#include "tevrak/platform/host_devices.h"

#include <csignal>
#include <cstdio>

#include "tevrak/platform/errors.h"

namespace tevrak {

HostDevices::HostDevices()
    : printer_(HostPrinter::defaultTarget()),
      files_(DosFileSystem::fromEnvironment()),
      serialPorts_(HostSerialPorts::fromEnvironment(clock_)),
      devices_{screen_, terminal_, clock_, printer_, files_, serialPorts_} {
    // A file-size limit must fail the write ("Disk full", files closed,
    // the terminal restored), not kill the program in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
    screen_.attach(&terminal_);
}

HostDevices::~HostDevices() { screen_.attach(nullptr); }

int runOnHost(const char* programName, const std::function<int(Devices&)>& program) {
    try {
        HostDevices host;
        return program(host.devices());
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s: %s - the program stops.\n", programName, f.what());
        if (!f.detail().empty()) std::fprintf(stderr, "%s\n", f.detail().c_str());
        return 1;
    }
}

}  // namespace tevrak
