#pragma once
// Failures and the unwinding signals of both programs.
//
// A Failure is what the old runtime raised as a numbered run-time error
// ("Bad file name", "Type mismatch"): a failure guard may catch it, and the
// program's shell reports any that no guard caught. The other types are not
// errors but ways of leaving an operation; they deliberately do not derive
// from std::exception so that no `catch (const std::exception&)` swallows them.
#include <stdexcept>
#include <string>
#include <utility>

namespace tevrak {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // `detail` says what the old runtime's short name cannot (which file or
    // device, and why); reports show it on a line of its own below.
    Failure(const std::string& what, std::string detail) : std::runtime_error(what), detail_(std::move(detail)) {}
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

// The program ends: files are closed by the shell, then it returns `status`.
struct ProgramEnd {
    int status = 0;
    std::string notice;  // a stop notice the shell writes before ending, if any
};

// Continue at the program's top screen (brolix: main menu without title;
// tivan: the options form). Raised after the communication-error lines.
struct ReturnToTop {};

}  // namespace tevrak
