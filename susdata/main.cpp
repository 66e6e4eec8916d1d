#include <iostream>

#include "susdata/app.h"
#include "susdata/output.h"
#include "tevrak/platform/errors.h"

int main(int argc, char** argv) {
    susdata::removeTemporariesWhenKilled();
    susdata::FdSink out(1, "standard output");
    int status = susdata::run(argc, argv, out, std::cerr);
    try {
        out.flush();
    } catch (const tevrak::Failure& f) {
        std::cerr << "susdata: " << f.what() << "\n";
        status = 2;
    }
    return status;
}
