#pragma once
// Pieces the parts of the instrument link share: waits on the serial
// channel measured on the session's clock, and the fatal screens.
#include <cstddef>
#include <optional>
#include <string>

#include "tevrak/link/link_session.h"

namespace tevrak::link {

// True once `count` bytes are waiting on the serial channel; false when
// more than `limit` seconds have passed since `start` first.
bool awaitSerialBytes(LinkSession& s, std::size_t count, const Deadline& deadline);

// Closes settingsChannel and opens dorel.SAV on it: read-only, unless a
// setting is to be written.
void openSettings(LinkSession& s, RandomFile::Access access);

// Collects characters one at a time up to and including a line feed; nullopt
// when more than `limit` seconds since `start` pass first, however many
// characters keep coming. A line keeps its first 4096 characters.
std::optional<std::string> collectSerialLine(LinkSession& s, const Deadline& deadline);

// The fatal screens. Each ends with alarmBeeps and abortProgram.

[[noreturn]] void showMissingFileScreen(LinkSession& s);
// `why`: what is wrong with which record ("record 7 ... is missing; ...").
[[noreturn]] void showDamagedSettingsScreen(LinkSession& s, const std::string& why);
[[noreturn]] void showFirstContactErrorScreen(LinkSession& s);
// `kept`: the first 17 characters of the first answer.
[[noreturn]] void showUnexpectedMessageScreen(LinkSession& s, const std::string& kept);
[[noreturn]] void showNoMessageScreen(LinkSession& s);
[[noreturn]] void showErrorMessageScreen(LinkSession& s);
[[noreturn]] void showIllegalMessageScreen(LinkSession& s);

}  // namespace tevrak::link
