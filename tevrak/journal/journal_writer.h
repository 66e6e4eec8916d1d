#pragma once
// Appends lines to the measurement journal (docs/journal.md): one day file
// per local date in the journal folder, each line one write at the end of
// a file opened for appending, so that two programs writing one journal
// never interleave their lines.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "tevrak/journal/append_host.h"
#include "tevrak/platform/dos_files.h"

namespace tevrak::journal {

// A moment of the wall clock as the local time zone shows it.
struct LocalTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int offsetMinutes = 0;  // east of UTC
};
using WallClock = std::function<LocalTime()>;

// The host's wall clock in its local zone.
LocalTime hostLocalTime();
// "2026-12-25T03:04:05.678+01:00"
std::string isoTime(const LocalTime& t);
// "2026-12-25.jsonl"
std::string dayFileName(const LocalTime& t);

// A text of the old PC as the journal holds it: code page 437 as UTF-8.
std::string journalText(std::string_view bytes);

// The folder in drive C: that holds the journal unless TEVRAK_JOURNAL names
// another. No 8.3 form: the programs' listings of C: never show it.
inline constexpr const char* defaultFolderName = "measurement-journal";

// Where day files go. The folder a TEVRAK_JOURNAL value names is the
// operator's choice and is taken as named; the default one lies `within`
// drive C:'s folder and is resolved beneath it. Day files are resolved
// beneath their folder, so that no link planted there leads a line out.
struct JournalPlace {
    std::filesystem::path folder;
    std::optional<std::filesystem::path> within;
    bool operator==(const JournalPlace&) const = default;
};

// The journal's place for a TEVRAK_JOURNAL value: none for "off", the
// value's folder, or (unset or empty) defaultFolderName in drive C:'s folder.
std::optional<JournalPlace> journalPlace(const char* setting, const DosFileSystem& files);

class JournalWriter {
public:
    JournalWriter() = default;  // off
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Lines go to day files in the place's folder (made when first needed),
    // their times from `clock`.
    void configure(JournalPlace place, WallClock clock = hostLocalTime);
    void configure(std::filesystem::path folder, WallClock clock = hostLocalTime) {
        configure(JournalPlace{std::move(folder), std::nullopt}, std::move(clock));
    }
    void turnOff();
    bool on() const { return folder_.has_value(); }
    const std::optional<std::filesystem::path>& folder() const { return folder_; }

    LocalTime now() const { return clock_ ? clock_() : hostLocalTime(); }

    // Writes `line` and its line feed to the day file of `at`. Returns why
    // it could not, the reason before the path that a short row may cut
    // ("" when written, or when the journal is off). A line
    // partly written is not completed: the rest could land amid another
    // program's line.
    std::string append(const nlohmann::ordered_json& line, const LocalTime& at);

    // What the program says on row 1 after a line, when it is news, once:
    // lines dropped, and why ("Journal not written: ..."; again only when
    // the reason changes), lines written again after that, or a day file
    // begun anew after it was removed.
    std::optional<std::string> noticeToShow() { return std::exchange(notice_, std::nullopt); }

private:
    void closeDayFile();
    std::string fail(std::string why);
    void noteDropped(const std::string& why);
    void noteWritten(const std::filesystem::path& path);
    std::string openDayFile(const std::string& day, const std::filesystem::path& path);

    std::optional<std::filesystem::path> folder_;
    std::optional<std::filesystem::path> within_;
    WallClock clock_;
    host::AppendFile file_;
    std::string openDay_;
    std::optional<std::string> notice_;
    std::string dropping_;         // why lines are dropped, as last said; "" while they are written
    bool removed_ = false;         // the day file went while open: the next one is begun anew
    // A write cut short left part of a line (here, or in the run before):
    // the next line ends it first, so that readers lose only the torn one.
    bool torn_ = false;
};

}  // namespace tevrak::journal
