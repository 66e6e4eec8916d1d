#include "tevrak/platform/printer.h"

#include <cstdlib>
#include <csignal>

#include "tevrak/platform/errors.h"

namespace tevrak {

std::string MemoryPrinter::bytes() const {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

HostPrinter::HostPrinter(std::string target) : target_(std::move(target)) {}

HostPrinter::~HostPrinter() { closeOutput(); }

std::string HostPrinter::defaultTarget() {
    const char* env = std::getenv("TEVRAK_PRN");
    if (env && *env) return env;
    return "PRN.TXT";
}

void HostPrinter::closeOutput() {
    if (!out_) return;
    if (pipe_) {
        pclose(out_);
    } else {
        std::fclose(out_);
    }
    out_ = nullptr;
}

void HostPrinter::printLine(std::string_view line) {
    if (!out_) {
        if (!target_.empty() && target_[0] == '|') {
            // The command is the laboratory's own wiring of its printer.
            std::signal(SIGPIPE, SIG_IGN);
            out_ = popen(target_.c_str() + 1, "w");
            pipe_ = true;
        } else {
            out_ = std::fopen(target_.c_str(), "ab");
            pipe_ = false;
        }
        if (!out_) throw Failure("Device unavailable");
    }
    std::string bytes(line);
    bytes += "\r\n";
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size() || std::fflush(out_) != 0) {
        closeOutput();
        throw Failure("Device fault");
    }
    if (pipe_ && line.find(formFeed) != std::string_view::npos) closeOutput();
}

PrintLine& PrintLine::tab(int column) {
    auto col = static_cast<std::size_t>(column > 0 ? column : 1);
    if (line_.size() + 1 > col) {
        printer_.printLine(line_);
        line_.clear();
    }
    line_.append(col - 1 - line_.size(), ' ');
    return *this;
}

void PrintLine::end() {
    printer_.printLine(line_);
    line_.clear();
}

}  // namespace tevrak
