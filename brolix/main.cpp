#include "brolix/shell.h"
#include "tevrak/platform/host_devices.h"

int main() {
    return tevrak::runOnHost("brolix", [](tevrak::Devices& devices) {
        brolix::ProgramState state(devices);
        return brolix::runProgram(state);
    });
}
