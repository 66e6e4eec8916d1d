#include "tevrak/platform/host_devices.h"
#include "tivan/shell.h"

int main() {
    tevrak::HostDevices host;
    tivan::Context cx(host.devices());
    return tivan::runProgram(cx);
}
