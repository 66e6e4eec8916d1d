/*
 * Runs the command with standard output behind a FileSink and flushes it last, so that output
 * which cannot be written still gives status 2.
 */
#include <iostream>

#include "susdata/app.h"
#include "susdata/output.h"
#include "susdata/output_host.h"
#include "tevrak/platform/errors.h"

int main(int argc, char** argv) {
    susdata::host::removeTemporariesWhenKilled();
    susdata::FileSink out(susdata::host::standardOutput(), "standard output");
    int status = susdata::run(argc, argv, out, std::cerr);
    try {
        out.flush();
    } catch (const tevrak::Failure& f) {
        std::cerr << "susdata: " << f.what() << "\n";
        status = 2;
    }
    return status;
}
