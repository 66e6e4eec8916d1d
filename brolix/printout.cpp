/*
 * Prints the susceptibility list of one picked .SUS file in two passes. The first pass looks at
 * which results the file holds and so settles the heading and the columns; the second prints a
 * line per specimen. Record 1 is the header, so both passes start at record 2. chooseDataFile
 * leaves the file open, and each way out has to close it.
 */
#include <string>

#include "brolix/shell.h"
#include "brolix/sus_file.h"
#include "tevrak/console/number_text.h"
#include "tevrak/platform/printer.h"

namespace brolix {

namespace {

// The captions and values are 11 characters wide and follow a 14-character name, so the units
// start at column 24 = 10 + 14. Reports with one column leave the second texts empty.
struct ReportTexts {
    const char* titleWord;
    const char* caption1;
    const char* caption2;
    const char* unit1;
    const char* unit2;
};

// By report kind: 1 bulk, 2 mass, 3 bulk and mass.
const ReportTexts reportTexts[] = {
    {"BULK", "  BULK SUSC", "", "     [E-6]", ""},
    {"MASS", "  MASS SUSC", "", "     [E-9]", ""},
    {"BULK AND MASS", "  BULK SUSC", "  MASS SUSC", "      [E-6]", "      [E-9]"},
};

constexpr int specimenLinesPerPage = 50;

void printAt(tevrak::Printer& printer, int column, const std::string& text) {
    tevrak::PrintLine line(printer);
    line.tab(column) << text;
    line.end();
}

}  // namespace

void runPrintout(ProgramState& st) {
    auto& s = st.dev.screen;
    auto& printer = st.dev.printer;
    chooseDataFile(st);
    // Both messages come where the browser left the cursor, after the
    // picked cell or at the start of the row below it.
    if (st.recordCount < 2) {
        s.writeLine(" Empty File, No Outprint");
        closeDataFile(st);
        tevrak::holdMessage(st.dev);
        return;
    }
    const int last = wholeRecordCount(st.recordCount);
    // One given value anywhere in the file is enough to bring in its column. Only whether a flag
    // still holds the marker matters, not which value it took.
    std::string bulkFlag = notGivenMarker;
    std::string massFlag = notGivenMarker;
    for (int k = 2; k <= last; ++k) {
        SusSpecimenRecord rec = readSpecimenRecord(st, k);
        if (!isNotGiven(rec.bulk)) bulkFlag = rec.bulk;
        if (!isNotGiven(rec.massSusceptibility)) massFlag = rec.massSusceptibility;
    }
    if (isNotGiven(bulkFlag) && isNotGiven(massFlag)) {
        s.writeLine();
        s.writeLine(" Susceptibilities not calculated, printing supressed");
        s.writeLine();
        s.writeLine();
        closeDataFile(st);
        tevrak::holdMessage(st.dev);
        return;
    }
    const int reportKind = !isNotGiven(bulkFlag) && !isNotGiven(massFlag) ? 3 : !isNotGiven(bulkFlag) ? 1 : 2;
    const ReportTexts& texts = reportTexts[reportKind - 1];

    printer.printLine("");
    printAt(printer, 10, std::string(texts.titleWord) + " SUSCEPTIBILITY OF SPECIMENS IN THE FILE: " + st.dataFileName);
    printer.printLine("");
    printAt(printer, 10, std::string("SPEC. NAME    ") + texts.caption1 + texts.caption2);
    printAt(printer, 24, std::string(texts.unit1) + texts.unit2);
    printer.printLine("");

    int lineCounter = 0;
    for (int k = 2; k <= last; ++k) {
        ++lineCounter;
        SusSpecimenRecord rec = readSpecimenRecord(st, k);
        // A field without a value reads as 0, so such a specimen prints 0.00 in a column that
        // others have filled.
        const float bulk = tevrak::fieldNumber(rec.bulk);
        const float mass = tevrak::fieldNumber(rec.massSusceptibility);
        std::string values;
        if (reportKind != 2) values += tevrak::formTwoDecimals(bulk);
        if (reportKind != 1) values += tevrak::formTwoDecimals(mass);
        printAt(printer, 10, rec.name + values);
        // Heading lines are not counted, and later pages get no heading.
        if (lineCounter == specimenLinesPerPage) {
            lineCounter = 0;
            printer.printLine(std::string(1, tevrak::formFeed));
        }
    }

    printer.printLine("");
    printAt(printer, 10, "SUSCEPTIBILITIES ARE GIVEN IN SI OF UNITS");
    printAt(printer, 10, "bulk susceptibility is dimensionless");
    // These are the exponents of the line below: 28 blanks set -1 just after "kg" and 3 just after
    // "m".
    printAt(printer, 10, std::string(28, ' ') + "-1 3");
    printAt(printer, 10, "mass susceptibility is in kg  m  .");
    printer.printLine(std::string(1, tevrak::formFeed));
    closeDataFile(st);
}

}  // namespace brolix
