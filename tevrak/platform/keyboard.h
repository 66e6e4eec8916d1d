#pragma once
// Keys as the programs see them: an ordinary key is one character, an
// extended key the character 0 followed by its scan code.
#include <optional>
#include <string>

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

}  // namespace tevrak
