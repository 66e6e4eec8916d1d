#pragma once
// The line printer: a sink of whole lines. The form feed is a line holding
// the character 12.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "tevrak/platform/clock.h"
#include "tevrak/platform/cp437.h"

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

class MemoryPrinter : public Printer {
public:
    void printLine(std::string_view line) override { lines.emplace_back(line); }
    // Everything printed, each line ended by CR LF, as it reaches paper.
    std::string bytes() const;
    std::vector<std::string> lines;
};

#ifdef _WIN32
// TEVRAK_PRN names a Windows printer (as the Printers settings list it),
// whose spooler gets each page as one document of the code page's bytes
// (RAW, as the old printers took them); else a file that receives the
// lines (appended); or, when it starts with "|", a command run by cmd.exe
// that gets them on its input and is ended after each form feed. A file
// and a command get the code page's upper half as UTF-8.
//
// A command that has not ended `exitSeconds` after its page is a "Device
// timeout" and is left to finish; the last line it wrote on its standard
// error goes into the failure's detail. (`writeSeconds` is kept for the
// same constructor as elsewhere: a pipe write on Windows waits for room.)
class HostPrinter : public Printer {
public:
    explicit HostPrinter(std::string target, double writeSeconds = 10, double exitSeconds = 10);
    ~HostPrinter() override;
    HostPrinter(const HostPrinter&) = delete;
    HostPrinter& operator=(const HostPrinter&) = delete;
    void printLine(std::string_view line) override;
    static std::string defaultTarget();  // the PRN setting, else defaultPrintoutFile

private:
    enum class Kind { file, command, spooler };
    void open();
    void write(std::string_view bytes);
    void endPage();
    std::string deviceName() const;
    [[noreturn]] void fail(const char* what, const std::string& happened);

    std::string target_;
    double writeSeconds_;
    double exitSeconds_;
    Kind kind_ = Kind::file;
    void* out_ = nullptr;      // the file, or the command's input (a HANDLE)
    void* process_ = nullptr;  // the command
    void* errors_ = nullptr;   // the file the command's standard error goes to
    std::string errorsPath_;
    void* spooler_ = nullptr;  // the printer, while a document is open
    bool page_ = false;        // a document or page is open on the spooler
};
#else
// TEVRAK_PRN names a file that receives the lines (appended), or, when it
// starts with "|", a command that gets them on its input. A pipe is closed
// after each form feed so that spoolers such as lp print page by page.
//
// No wait on the printer is unbounded: a write of which the printer takes
// nothing for `writeSeconds`, or a command that has not ended `exitSeconds`
// after its page, is a "Device timeout". Such a command is left to finish
// the pages it has taken and is reaped at a later print or at the end. The
// command's output stays off the screen; the last line it writes on its
// standard error goes into the failure's detail.
//
// The lines go out in the encoding of LC_CTYPE as it is when the printer is
// made (the code page's upper half as UTF-8 in practice); in an ASCII locale
// the code page's bytes go out as they are.
class HostPrinter : public Printer {
public:
    explicit HostPrinter(std::string target, double writeSeconds = 10, double exitSeconds = 10);
    ~HostPrinter() override;
    HostPrinter(const HostPrinter&) = delete;
    HostPrinter& operator=(const HostPrinter&) = delete;
    void printLine(std::string_view line) override;
    static std::string defaultTarget();  // the PRN setting, else defaultPrintoutFile

private:
    struct Unreaped {
        pid_t pid;
        int errors;  // kept open so that a late message does not kill it
    };
    bool toCommand() const { return !target_.empty() && target_[0] == '|'; }
    void open();
    void startCommand();
    void write(std::string_view bytes);
    void endPage();
    bool awaitEnd(const Deadline& deadline, int& status);
    void readErrors();
    void finishCommand();
    void leaveCommand();
    void reapFinished();
    std::string deviceName() const;
    std::string commandDetail(const std::string& happened) const;
    [[noreturn]] void fail(const char* what, const std::string& happened, bool ended = false);

    std::string target_;
    Cp437Encoding encoding_ = Cp437Encoding::ofLocale();
    double writeSeconds_;
    double exitSeconds_;
    MonotonicClock clock_;
    int out_ = -1;     // the file, or the command's input
    pid_t child_ = -1;
    int pidfd_ = -1;   // becomes readable when the command has ended
    int errors_ = -1;  // the command's standard error
    std::string errorLine_;      // the line it is writing there
    std::string lastErrorLine_;  // the last one it finished
    std::vector<Unreaped> unreaped_;
};
#endif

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
