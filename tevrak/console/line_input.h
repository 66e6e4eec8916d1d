#pragma once
// The line prompt of both programs: the question, "? ", one typed line.
//
// An answer that does not give the values asked for (a number that cannot
// be read, too few or too many values, a comma in a text answer) is refused
// with "Redo from start" and the question is asked again. Enter alone gives
// 0 to a number and an empty text to a text.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tevrak/platform/devices.h"

namespace tevrak {

// Reads one line with echo at the cursor; Backspace, Delete, the arrows,
// Home, End and Insert edit it. The cursor ends at the start of the next line.
std::string readTypedLine(Devices& dev);

std::string inputText(Devices& dev, std::string_view question);
float inputNumber(Devices& dev, std::string_view question);
std::vector<float> inputNumbers(Devices& dev, std::string_view question, int count);

// The same, and an answer whose values `accept` refuses (one whose result
// would not be finite) is refused like one that cannot be read; an empty
// `accept` takes every answer. `answer`, when given, gets the line that was
// taken, as typed (for the journal).
float inputNumber(Devices& dev, std::string_view question, const std::function<bool(float)>& accept,
                  std::string* answer = nullptr);
std::vector<float> inputNumbers(Devices& dev, std::string_view question, int count,
                                const std::function<bool(const std::vector<float>&)>& accept,
                                std::string* answer = nullptr);

// The values of one typed answer, or false when it must be refused.
bool parseNumberAnswer(std::string_view answer, int count, std::vector<float>* values);
bool parseTextAnswer(std::string_view answer, std::string* text);

}  // namespace tevrak
