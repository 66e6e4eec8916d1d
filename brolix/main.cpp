#include "brolix/shell.h"
#include "tevrak/platform/host_devices.h"

int main() {
    tevrak::HostDevices host;
    brolix::ProgramState state(host.devices());
    return brolix::runProgram(state);
}
