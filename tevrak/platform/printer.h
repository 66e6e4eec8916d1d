#pragma once
// The line printer: a sink of whole lines. The form feed is a line holding
// the character 12.
#include <string>
#include <string_view>

#include "tevrak/platform/printer_host.h"

namespace tevrak {

inline constexpr char formFeed = '\f';

// The printout's file in the start folder when no printer is set: a name
// that Windows' tools open too (PRN with any extension is the printer
// device to them), the same on every host.
inline constexpr const char* defaultPrintoutFile = "PRINTOUT.TXT";

class Printer {
public:
    virtual ~Printer() = default;
    virtual void printLine(std::string_view line) = 0;
};

// TEVRAK_PRN names a file that receives the lines (appended); or, when it
// starts with "|", a command (sh on POSIX, cmd.exe on Windows) that gets
// them on its input and is ended after each form feed, so that spoolers
// such as lp print page by page; on Windows also a printer (as the Printers
// settings list it), whose spooler gets each page as one document of the
// code page's bytes (RAW, as the old printers took them).
//
// No wait on the printer is unbounded: a write of which the printer takes
// nothing for `writeSeconds`, or a command that has not ended `exitSeconds`
// after its page, is a "Device timeout". Such a command is left to finish
// the pages it has taken. The command's output stays off the screen; the
// last line it writes on its standard error goes into the failure's detail.
//
// A file and a command get the lines in the encoding of LC_CTYPE as it is
// when the printer is made (the code page's upper half as UTF-8 in
// practice; on Windows always UTF-8); in an ASCII locale the code page's
// bytes go out as they are.
class HostPrinter : public Printer {
public:
    explicit HostPrinter(std::string target, double writeSeconds = 10, double exitSeconds = 10);
    ~HostPrinter() override;
    HostPrinter(const HostPrinter&) = delete;
    HostPrinter& operator=(const HostPrinter&) = delete;
    void printLine(std::string_view line) override;
    static std::string defaultTarget();  // the PRN setting, else defaultPrintoutFile

private:
    PrinterHost host_;
};

// Builds a printer line with the "move to column n" rule of the old
// runtime: when the line is already past the column, the text goes on at
// that column of a new line (the finished part is printed).
class PrintLine {
public:
    explicit PrintLine(Printer& printer) : printer_(printer) {}
    PrintLine& tab(int column);
    PrintLine& operator<<(std::string_view text) {
        line_ += text;
        return *this;
    }
    void end();  // prints the line

private:
    Printer& printer_;
    std::string line_;
};

}  // namespace tevrak
