#pragma once
// The host's way to paper for one printer setting: a file the lines are
// appended to, a command that gets them on its input, or (where the host
// has one) a printer of the spooler. Each host defines it in its own folder;
// what a line and a page are is decided above it, once (printer.cpp).
#include <memory>
#include <string>
#include <string_view>

namespace tevrak {

class PrinterHost {
public:
    PrinterHost(const std::string& target, double writeSeconds, double exitSeconds);
    // A page begun goes out as far as it got.
    ~PrinterHost();
    PrinterHost(const PrinterHost&) = delete;
    PrinterHost& operator=(const PrinterHost&) = delete;

    // Before each line: commands left to finish earlier pages are reaped.
    void beforeLine();
    bool isOpen() const;
    // Opens the way to paper; Failure ("Device unavailable") when it cannot.
    void open();
    // A line's bytes as this way to paper takes them (without the line end).
    std::string bytesOf(std::string_view line) const;
    // Failure ("Device fault", "Device timeout", "Disk full") when they do
    // not all go out.
    void write(std::string_view bytes);
    // A form feed ends a job here (a command's run, a spooler's document).
    bool formFeedEndsJob() const;
    // Failure when the job does not end well.
    void endJob();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The old PC's name of the printer and what it stands for here.
std::string printerDeviceName(const std::string& target);
// A limit as the printer's failures tell it ("0.5 s").
std::string printerSecondsText(double seconds);
// A spooler's message is one line of the stop report, not a screenful.
inline constexpr std::size_t longestPrinterMessage = 160;

}  // namespace tevrak
