// The printers: lines built with the old runtime's column rule, and the
// lines and pages of the host's printer.
#include "tevrak/platform/printer.h"

#include <cstdio>

#include "tevrak/platform/host_settings.h"

namespace tevrak {

std::string printerDeviceName(const std::string& target) { return "LPT1: (" + target + ")"; }

std::string printerSecondsText(double seconds) {
    char text[32];
    // %g drops trailing zeros, so 10.0 gives "10 s".
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

HostPrinter::HostPrinter(std::string target, double writeSeconds, double exitSeconds)
    : host_(target, writeSeconds, exitSeconds) {}

HostPrinter::~HostPrinter() = default;

std::string HostPrinter::defaultTarget() {
    if (auto v = hostSetting("PRN")) return *v;
    return defaultPrintoutFile;
}

void HostPrinter::printLine(std::string_view line) {
    host_.beforeLine();
    // Tested for each line, so a failure to open comes out of printLine.
    if (!host_.isOpen()) host_.open();
    std::string bytes = host_.bytesOf(line);
    bytes += "\r\n";
    host_.write(bytes);
    // The form feed may stand anywhere in the line; the job ends only after the whole line and its
    // CR LF are written.
    if (host_.formFeedEndsJob() && line.find(formFeed) != std::string_view::npos) host_.endJob();
}

PrintLine& PrintLine::tab(int column) {
    auto col = static_cast<std::size_t>(column > 0 ? column : 1);
    // Columns count from 1: with 5 characters held, tab(6) adds nothing, while tab(5) prints them
    // and starts a new line with 4 spaces.
    if (line_.size() + 1 > col) {
        printer_.printLine(line_);
        line_.clear();
    }
    // Cannot wrap below zero: the test above leaves size() at most col - 1.
    line_.append(col - 1 - line_.size(), ' ');
    return *this;
}

void PrintLine::end() {
    // With nothing held this prints an empty line.
    printer_.printLine(line_);
    line_.clear();
}

}  // namespace tevrak
