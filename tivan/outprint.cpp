/*
 * Prints the heading, specimen lines and closing form feed of a series, taking the text from the
 * records held in the context, which must be filled beforehand.
 */
#include "tivan/outprint.h"

#include <string>

#include "tevrak/platform/printer.h"
#include "tivan/shell.h"

namespace tivan {

namespace {

const std::string indent = "     ";

bool threeDirections(const Context& cx) { return cx.options[directionsOption] == "3"; }

}  // namespace

void printTitleBlock(Context& cx) {
    auto& p = cx.dev.printer;
    p.printLine("");
    p.printLine(indent + "SUSCEPTIBILITY OF SPECIMENS IN THE FILE: " + cx.dataFileSpec);
    p.printLine("");
    // The directions option picks the record type, so heading and specimen lines keep the same
    // columns.
    p.printLine(indent + (threeDirections(cx) ? cx.titleRecord3.text() : cx.titleRecord1.text()));
    p.printLine("");
}

void printSpecimenLine(Context& cx) {
    cx.dev.printer.printLine(indent + (threeDirections(cx) ? cx.record3.text() : cx.record1.text()));
}

void printFormFeed(Context& cx) { cx.dev.printer.printLine(std::string(1, tevrak::formFeed)); }

}  // namespace tivan
