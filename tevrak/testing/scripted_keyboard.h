#pragma once
// Test-only: the keys a test types.
#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>

#include "tevrak/platform/keyboard.h"

namespace tevrak {

class Clock;

// Keys typed by a test. When the script runs dry while the program waits
// without a limit the test has gone wrong: ScriptExhausted ends it instead
// of hanging. Timed waits with no key due let the given clock run on.
class ScriptedKeyboard : public Keyboard {
public:
    struct ScriptExhausted {};

    explicit ScriptedKeyboard(Clock* clock = nullptr) : clock_(clock) {}

    // Plain text is typed key by key; "\r" is Enter.
    void type(std::string_view text);
    void press(const Key& key) { keys_.push_back(key); }
    // Types text followed by Enter.
    void answer(std::string_view text) {
        type(text);
        press(keys::enter);
    }
    // An operator who types only when a key or a line is asked for: looks
    // for a key find none, and the time they wait passes.
    void typeOnlyWhenAsked(bool on = true) { onlyWhenAsked_ = on; }
    bool empty() const { return keys_.empty(); }
    std::size_t pending() const { return keys_.size(); }

    std::optional<Key> readKey(double timeoutSeconds) override;
    bool keyWaiting(double timeoutSeconds) override;

private:
    void letTimePass(double seconds);
    std::deque<Key> keys_;
    Clock* clock_;
    bool onlyWhenAsked_ = false;
};

}  // namespace tevrak
