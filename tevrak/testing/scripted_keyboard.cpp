/*
 * Feeds queued keys to the program in order; an unanswered timed wait returns at once after moving
 * the clock, if one was given.
 */
#include "tevrak/testing/scripted_keyboard.h"

#include "tevrak/platform/clock.h"

namespace tevrak {

void ScriptedKeyboard::type(std::string_view text) {
    for (char c : text) keys_.push_back(Key(1, c));
}

void ScriptedKeyboard::letTimePass(double seconds) {
    if (clock_) clock_->sleepUntil(clock_->now() + seconds);
}

std::optional<Key> ScriptedKeyboard::readKey(double timeoutSeconds) {
    if (keys_.empty()) {
        if (timeoutSeconds < 0) throw ScriptExhausted{};
        letTimePass(timeoutSeconds);
        return std::nullopt;
    }
    Key k = keys_.front();
    keys_.pop_front();
    return k;
}

bool ScriptedKeyboard::keyWaiting(double timeoutSeconds) {
    // With onlyWhenAsked_ set, queued keys stay hidden here, so an unlimited wait throws even
    // while readKey could still deliver one.
    if (!keys_.empty() && !onlyWhenAsked_) return true;
    if (timeoutSeconds < 0) throw ScriptExhausted{};
    letTimePass(timeoutSeconds);
    return false;
}

}  // namespace tevrak
