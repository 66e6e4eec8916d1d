#pragma once
// The line printer: a sink of whole lines. The form feed is a line holding
// the character 12.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tevrak {

inline constexpr char formFeed = '\f';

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

// TEVRAK_PRN names a file that receives the lines (appended), or, when it
// starts with "|", a command that gets them on its input. A pipe is closed
// after each form feed so that spoolers such as lp print page by page.
class HostPrinter : public Printer {
public:
    explicit HostPrinter(std::string target);
    ~HostPrinter() override;
    HostPrinter(const HostPrinter&) = delete;
    HostPrinter& operator=(const HostPrinter&) = delete;
    void printLine(std::string_view line) override;
    static std::string defaultTarget();  // from TEVRAK_PRN, else "PRN.TXT"

private:
    void closeOutput();
    std::string target_;
    std::FILE* out_ = nullptr;
    bool pipe_ = false;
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
