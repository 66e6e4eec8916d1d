#pragma once
// Keys as the programs see them: an ordinary key is one character, an
// extended key the character 0 followed by its scan code.
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tevrak {

using Key = std::string;

namespace keys {
inline const Key enter{"\r"};
inline const Key backspace{"\b"};
inline const Key escape{"\x1b"};
inline Key extended(char scanCode) { return Key{'\0', scanCode}; }
inline const Key up = extended(72);
inline const Key down = extended(80);
inline const Key left = extended(75);
inline const Key right = extended(77);
inline const Key home = extended(71);
inline const Key end = extended(79);
inline const Key insert = extended(82);
inline const Key del = extended(83);
}  // namespace keys

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // The next key, waiting at most `timeoutSeconds` (negative: without a
    // limit). nullopt when the time ran out.
    virtual std::optional<Key> readKey(double timeoutSeconds) = 0;
    // Waits at most `timeoutSeconds` for a key to be pressed and leaves it
    // waiting; true when one is there.
    virtual bool keyWaiting(double timeoutSeconds) = 0;

    Key waitKey() { return *readKey(-1); }
};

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
