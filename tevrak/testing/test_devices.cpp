/*
 * Implements the test devices and helpers, most of them driven by the fake clock instead of real
 * time. Serial bytes are queued with their arrival times, and a wait moves the clock straight to
 * the arrival, the unplugging or the deadline. The screen views record what rows showed as change
 * notices come in, for tests to query afterwards. RenameStorm and eventually are the exceptions,
 * working with real threads and real time.
 */
#include "tevrak/testing/test_devices.h"

#include <algorithm>
#include <clocale>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "tevrak/platform/errors.h"

namespace fs = std::filesystem;

namespace tevrak {

// Passing nullptr only asks for the current setting. The answer is copied into a string because a
// later setlocale call may overwrite it.
CharacterTypeFor::CharacterTypeFor(const char* name) : before_(std::setlocale(LC_CTYPE, nullptr)) {
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
}

CharacterTypeFor::~CharacterTypeFor() { std::setlocale(LC_CTYPE, before_.c_str()); }

TempFolder::TempFolder() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    for (;;) {
        path_ = fs::temp_directory_path() / ("tevrak-" + std::to_string(gen() % 1000000000ULL));
        std::error_code ec;
        // create_directory gives false when the name already exists, so another number is drawn
        // and two tests never share a folder.
        if (fs::create_directory(path_, ec)) break;
    }
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // A test may have taken away rights on the folder, which would stop remove_all. The error code
    // keeps the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

RenameStorm::RenameStorm(int threads) {
    // The threads hold this local by reference. Each touches it once, before its loop, and the
    // constructor does not return until all have done so.
    std::atomic<int> started{0};
    for (int k = 0; k < threads; ++k) {
        const fs::path a = folder_.path() / ("a" + std::to_string(k)), b = folder_.path() / ("b" + std::to_string(k));
        folder_.write(a.filename(), "");
        threads_.emplace_back([this, a, b, &started] {
            std::error_code ec;
            fs::rename(a, b, ec);
            ++started;
            while (!stop_) {
                fs::rename(b, a, ec);
                fs::rename(a, b, ec);
            }
        });
    }
    while (started < threads) std::this_thread::yield();
}

RenameStorm::~RenameStorm() {
    // The threads are joined here, before folder_ is destroyed, so none is still renaming while
    // the folder is removed.
    stop_ = true;
    for (auto& t : threads_) t.join();
}

std::string TempFolder::read(const fs::path& relative) const {
    // Binary mode keeps CR LF as stored, so tests can compare exact bytes.
    std::ifstream in(path_ / relative, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void TempFolder::write(const fs::path& relative, std::string_view bytes) const {
    fs::create_directories((path_ / relative).parent_path());
    std::ofstream out(path_ / relative, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ScriptedSerialPort::feed(std::string_view bytes, double delay) {
    double at = clock_.now() + delay;
    // Keep arrival order: a chunk never overtakes an earlier one.
    if (!pending_.empty() && pending_.back().at > at) at = pending_.back().at;
    // pending_ therefore stays sorted by time, which lets the searches stop early. With one chunk
    // due at 1005, a later feed due at 1002 is moved to 1005.
    pending_.push_back({at, std::string(bytes)});
}

void ScriptedSerialPort::unplug(double delay) { goneAt_ = clock_.now() + delay; }

bool ScriptedSerialPort::gone() { return goneAt_ && clock_.now() >= *goneAt_; }

std::size_t ScriptedSerialPort::arrivedBy(double time) const {
    // Bytes that arrived up to the moment of unplugging still count and can be read afterwards.
    if (goneAt_) time = std::min(time, *goneAt_);
    std::size_t n = 0;
    for (const auto& c : pending_) {
        if (c.at > time) break;
        n += c.bytes.size();
    }
    return n;
}

std::size_t ScriptedSerialPort::bytesWaiting() { return arrivedBy(clock_.now()); }

bool ScriptedSerialPort::waitForBytes(std::size_t count, double timeoutSeconds) {
    if (arrivedBy(clock_.now()) >= count) return true;
    // The moment the count is reached, if it ever is.
    std::size_t n = 0;
    // Stays -1 when the bytes fed so far never add up to the count, or do so only after the
    // unplugging.
    double when = -1;
    for (const auto& c : pending_) {
        if (goneAt_ && c.at > *goneAt_) break;
        n += c.bytes.size();
        if (n >= count) {
            when = c.at;
            break;
        }
    }
    const Deadline deadline(clock_, timeoutSeconds);
    // Sleeps only to the arrival, not to the deadline. At 1000, with 2 bytes due at 1001 and 2 at
    // 1004, a wait for 3 bytes ends true at 1004 given 5 seconds, but false at 1002 given 2.
    if (when >= 0 && (!deadline.limited() || when <= deadline.at())) {
        clock_.sleepUntil(when);
        return true;
    }
    if (!deadline.limited()) {
        // Without a limit only the unplugging can end this wait; with none scheduled it would last
        // for ever.
        if (!goneAt_) throw ScriptExhausted{};
        clock_.sleepUntil(*goneAt_);
        return false;
    }
    clock_.sleepUntil(deadline.at());
    return false;
}

std::string ScriptedSerialPort::read(std::size_t count) {
    std::string out;
    // Capped at what has arrived, so the loop never reaches a chunk still to come or an empty
    // queue. A chunk read in part stays at the front with its rest.
    std::size_t left = std::min(count, bytesWaiting());
    while (left > 0) {
        auto& c = pending_.front();
        std::size_t take = std::min(left, c.bytes.size());
        out += c.bytes.substr(0, take);
        c.bytes.erase(0, take);
        if (c.bytes.empty()) pending_.pop_front();
        left -= take;
    }
    return out;
}

void ScriptedSerialPort::write(std::string_view bytes) {
    if (gone()) return;
    // Recorded before the callback runs, so onWrite sees the complete record and may feed a reply
    // to the port.
    written += bytes;
    if (onWrite) onWrite(*this, bytes);
}

std::unique_ptr<SerialPort> FakeSerialPorts::open(std::string_view deviceText) {
    // Noted before the attempt, so failed opens are listed too.
    opened.emplace_back(deviceText);
    if (!opener) throw Failure("Device timeout");
    return opener(deviceText);
}

void ScreenLog::rowsChanged(const Screen& screen, int firstRow, int lastRow) {
    for (int r = firstRow; r <= lastRow; ++r) {
        std::string t = screen.rowText(r);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        // Compares with the last entry only: repeated notices of an unchanged row add one entry,
        // while A, B, A on a row gives three.
        if (seen.empty() || seen.back() != std::make_pair(r, t)) seen.emplace_back(r, std::move(t));
    }
}

bool ScreenLog::showed(int row, const std::string& text) const {
    for (const auto& [r, t] : seen)
        if (r == row && t == text) return true;
    return false;
}

// The stored rows have lost their trailing blanks, so blanks are added back: "Name: " still
// matches a row kept as "Name:".
bool ScreenLog::began(int row, const std::string& text) const {
    for (const auto& [r, t] : seen)
        if (r == row && (t + std::string(Screen::columns, ' ')).compare(0, text.size(), text) == 0) return true;
    return false;
}

namespace {
std::string trimmedRow(const Screen& screen, int row) {
    std::string t = screen.rowText(row);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}
}  // namespace

void HeldTexts::rowsChanged(const Screen& screen, int firstRow, int lastRow) {
    screen_ = &screen;
    for (int r = firstRow; r <= lastRow; ++r) {
        auto& s = shown_[static_cast<std::size_t>(r - 1)];
        // Ends the row's timing only if its text really changed. The new text is not timed until
        // aboutToWait, so one overwritten before any wait is never counted. Rows count from 1, the
        // array from 0.
        if (s && trimmedRow(screen, r) != s->text) {
            held_.emplace_back(s->text, clock_.now() - s->since);
            s.reset();
        }
    }
}

void HeldTexts::aboutToWait() {
    if (!screen_) return;
    for (int r = 1; r <= Screen::rows; ++r) {
        auto& s = shown_[static_cast<std::size_t>(r - 1)];
        // A row already being timed keeps its earlier start.
        if (!s) s = Shown{trimmedRow(*screen_, r), clock_.now()};
    }
}

// Takes the longest single showing, finished or still running, and does not add several together.
double HeldTexts::heldSeconds(const std::string& text) const {
    double longest = 0;
    for (const auto& [t, seconds] : held_)
        if (t.find(text) != std::string::npos) longest = std::max(longest, seconds);
    for (const auto& s : shown_)
        if (s && s->text.find(text) != std::string::npos) longest = std::max(longest, clock_.now() - s->since);
    return longest;
}

bool eventually(double seconds, const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the time, so it is tried at least once even with 0 seconds.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Members are built in the order they are declared: driveC's folder exists before files takes its
// path, and devices comes after everything it is given.
TestDevices::TestDevices()
    : files({{'C', driveC.path()}}), devices{screen, keyboard, clock, printer, files, serial} {}

std::string TestDevices::screenText(int first, int last) const {
    std::string out;
    for (int r = first; r <= last; ++r) {
        std::string row = screen.rowText(r);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += row;
        out += '\n';
    }
    return out;
}

}  // namespace tevrak
