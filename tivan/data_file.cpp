#include "tivan/data_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tevrak/console/engineering_text.h"
#include "tevrak/console/line_input.h"
#include "tevrak/console/menu.h"
#include "tevrak/console/text_field.h"
#include "tevrak/console/number_text.h"
#include "tevrak/platform/cp437.h"
#include "tevrak/platform/errors.h"
#include "tivan/shell.h"

namespace tivan {

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = tevrak::upperCase(c);
    return text;
}

bool threeDirections(const Context& cx) { return cx.options[directionsOption] == "3"; }

std::string titleBytes(const Context& cx) {
    return threeDirections(cx) ? cx.titleRecord3.bytes() : cx.titleRecord1.bytes();
}

// The file made anew after an overwrite: the lock moves to it.
void writeTitleRecord(Context& cx) {
    cx.dataChannel.open(cx.dev.files, cx.dataFileSpec, dataRecordLength(cx));
    cx.dataFileLock.acquire(cx.dataChannel);
    cx.dataChannel.writeRecord(1, titleBytes(cx));
    cx.dataChannel.close();
}

const std::string blankRow(79, ' ');

}  // namespace

std::string susceptibilityText(float value) {
    if (value < 1) return tevrak::engineeringText(value, 4);
    // From 2^23 on every single-precision value is whole (and 10 times the
    // largest ones would overflow).
    const float tenths = value >= 8388608.0f ? value : std::floor(10.0f * value + 0.5f) / 10.0f;
    std::string text = tevrak::numberText(tenths);
    // Only the exponent form of a huge value is too long for its field; a
    // shorter text that reads back the same keeps it from being cut.
    if (text.size() > 10) {
        text = tevrak::fieldText(tenths, 10);
        while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    return text;
}

void fillTitleRecords(Context& cx) {
    cx.titleRecord3 = tevrak::records::su3Layout.captions();
    cx.titleRecord1 = tevrak::records::su1Layout.captions();
}

int dataRecordLength(const Context& cx) {
    return threeDirections(cx) ? tevrak::records::su3RecordLength : tevrak::records::su1RecordLength;
}

void openDataFile(Context& cx) {
    auto& s = cx.dev.screen;
    const int length = dataRecordLength(cx);
    for (;;) {
        s.clear();
        s.writeLine();
        s.writeLine();
        std::string name = upper(tevrak::inputText(cx.dev, "Name of File (max 8 char)"));
        s.writeLine();
        std::string path = tevrak::inputText(cx.dev, "path (CR is current)");
        if (path.size() == 1) path += ":\\";
        if (!path.empty() && path.back() != '\\') path += '\\';
        const std::string extension = threeDirections(cx) ? ".SU3" : ".SU1";
        cx.dataFileSpec = upper(path + name + extension);
        try {
            cx.dataChannel.open(cx.dev.files, cx.dataFileSpec, length);
            cx.recordCount = static_cast<float>(cx.dataChannel.lengthBytes()) / static_cast<float>(length);
            cx.dataFileLock.acquire(cx.dataChannel);
            break;
        } catch (const tevrak::Failure& f) {
            cx.dataChannel.close();
            s.locate(1, 1);
            s.write(blankRow);
            s.locate(1, 1);
            s.writeLine("BAD FILE NAME OR PATH, REPEAT AND WORK MORE CAREFULLY");
            if (!f.detail().empty()) s.writeLine(f.detail());
            // A key cuts the wait short and is kept for the name question.
            tevrak::holdMessage(cx.dev, 5);
        }
    }

    if (cx.recordCount == 0) {
        cx.dataChannel.writeRecord(1, titleBytes(cx));
        cx.dataChannel.close();
        return;
    }
    cx.dataChannel.close();

    const int choice = tevrak::askAboutExistingFile(cx.dev);
    s.clear();
    switch (choice) {
        case 1: {
            const float last = std::nearbyint(cx.recordCount);
            // Record numbers are 16-bit; a wrapped one would overwrite old records.
            if (last > static_cast<float>(INT16_MAX)) throw tevrak::Failure("Overflow");
            // A damaged file shorter than half a record still keeps its title record.
            cx.recordNumber = static_cast<std::int16_t>(std::max(1.0f, last));
            return;
        }
        case 2:
            cx.dev.files.remove(cx.dataFileSpec);
            cx.recordNumber = 1;
            writeTitleRecord(cx);
            return;
        default:
            tevrak::link::closeAllFiles(cx);
            throw tevrak::ProgramEnd{0, {}};
    }
}

void storeSpecimenRecord(Context& cx) {
    cx.dataChannel.open(cx.dev.files, cx.dataFileSpec, dataRecordLength(cx));
    cx.dataChannel.writeRecord(cx.recordNumber, threeDirections(cx) ? cx.record3.bytes() : cx.record1.bytes());
    cx.dataChannel.close();
}

}  // namespace tivan
