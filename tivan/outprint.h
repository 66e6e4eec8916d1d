#pragma once
// The printed log of a series: a heading once the data file is chosen, one
// line for every stored specimen (the record itself, indented), and the
// form feed at a normal end. Called only with outprint "Y".

namespace tivan {

struct Context;

void printTitleBlock(Context& cx);
void printSpecimenLine(Context& cx);
void printFormFeed(Context& cx);

}  // namespace tivan
