#include "brolix/sus_file.h"

#include <cmath>
#include <limits>
#include <vector>

#include "brolix/shell.h"
#include "tevrak/console/browser.h"
#include "tevrak/console/line_input.h"
#include "tevrak/console/menu.h"
#include "tevrak/console/text_field.h"
#include "tevrak/console/number_text.h"
#include "tevrak/platform/cp437.h"
#include "tevrak/platform/errors.h"

namespace brolix {

namespace {

std::string upperText(std::string s) {
    for (char& c : s) c = tevrak::upperCase(c);
    return s;
}


// The fraction is kept: 363 bytes give 5.5. The count is 0 for a file of no bytes and for no
// other.
void setRecordCount(ProgramState& st) {
    st.recordCount = static_cast<float>(st.dataChannel.lengthBytes()) / static_cast<float>(susRecordLength);
}

// How long a refusal that says which file and why (one that another
// program holds) stays; a key cuts it short and is kept for the next prompt.
constexpr double refusalSeconds = 5;

// The file-error guard's lines. The next step clears the screen: they stay
// a second, or longer with the reason.
void reportRefusedFile(ProgramState& st, const tevrak::Failure& f) {
    auto& s = st.dev.screen;
    s.writeLine("BAD FILE NAME OR PATH");
    s.writeLine("REPEAT AND WORK MORE CAREFULLY");
    if (!f.detail().empty()) s.writeLine(f.detail());
    tevrak::holdMessage(st.dev, f.detail().empty() ? tevrak::messageHoldSeconds : refusalSeconds);
}

// A file picked in the browser was no bad name, and the listing fills the
// screen: the reason gets a screen of its own, then the browser comes back.
void reportPickedFileRefused(ProgramState& st, const tevrak::Failure& f) {
    auto& s = st.dev.screen;
    s.clear();
    s.writeLine();
    for (const std::string& line : tevrak::linesOfWords(f.detail().empty() ? f.what() : f.detail(),
                                                        tevrak::Screen::columns))
        s.writeLine(line);
    tevrak::holdMessage(st.dev, refusalSeconds);
}

// Branch of the measurements: a file named by the operator, made when new.
void chooseNewOrExistingFile(ProgramState& st) {
    auto& s = st.dev.screen;
    for (;;) {
        s.clear();
        s.writeLine();
        s.writeLine();
        s.writeLine();
        st.dataFileName = upperText(tevrak::inputText(st.dev, "Name of File (max 8 char)"));
        s.writeLine();
        std::string path = tevrak::inputText(st.dev, "path (CR is current)");
        // A single letter is taken as a drive, so "a" becomes "a:\", and "A:" gets its backslash
        // from the next line. An empty path stays empty and means the current directory.
        if (path.size() == 1) path += ":\\";
        if (!path.empty() && path.back() != '\\') path += '\\';
        st.dataFileSpec = upperText(path + st.dataFileName + ".SUS");
        try {
            openDataFile(st);
            setRecordCount(st);
            st.dataFileLock.acquire(st.dataChannel);
            break;
        } catch (const tevrak::Failure& f) {
            // The file may already be open when taking the lock fails, so it is closed before the
            // questions are asked again.
            st.dataChannel.close();
            reportRefusedFile(st, f);
        }
    }
    // The file is new or has no bytes. A damaged one of 30 bytes counts 0.4545 and goes on to the
    // question instead.
    if (st.recordCount == 0) {
        st.dataChannel.writeRecord(1, SusHeaderRecord::make(st.susHeaderText, st.nominalVolume).toBytes());
        st.recordNumber = 1;
        closeDataFile(st);
        return;
    }
    closeDataFile(st);
    s.clear();
    int answer =
        tevrak::askAboutExistingFile(st.dev);
    s.clear();
    switch (answer) {
        case 1: {
            // A damaged file shorter than its header must not lose the header.
            int last = wholeRecordCount(st.recordCount);
            // Record numbers are 16-bit, so a longer file is refused rather than wrapped to a
            // negative number. This is outside the loop's try block, so the failure leaves the
            // file step.
            if (last > std::numeric_limits<std::int16_t>::max()) throw tevrak::Failure("Overflow");
            st.recordNumber = static_cast<std::int16_t>(last < 1 ? 1 : last);
            break;
        }
        // The next number taken is 2, so the header stays and the old specimens are overwritten
        // one by one; nothing is cut off here.
        case 2: st.recordNumber = 1; break;
        default: endProgram(st);
    }
}

}  // namespace

std::string numberField(float x) { return tevrak::fieldText(x, numberWidth); }

void chooseDataFile(ProgramState& st) {
    if (st.mainChoice < 3) {
        chooseNewOrExistingFile(st);
        return;
    }
    // After a refusal the browser lists the refused file's folder again.
    std::string path = "C:\\";
    for (;;) {
        tevrak::browseForDataFile(st.dev, path, st.dataFileName, "");
        st.dataFileSpec = path;
        // Manual input and calculation write the file back, so they hold its
        // lock as a measurement does; the printout and the viewer only read,
        // also a write-protected file.
        const bool writes = writesPickedFile(st);
        openDataFile(st, writes ? tevrak::RandomFile::Access::readWrite : tevrak::RandomFile::Access::readOnly);
        setRecordCount(st);
        if (!writes) return;
        try {
            st.dataFileLock.acquire(st.dataChannel);
            return;
        } catch (const tevrak::Failure& f) {
            closeDataFile(st);
            reportPickedFileRefused(st, f);
        }
    }
}

bool writesPickedFile(const ProgramState& st) { return st.mainChoice == 3 || st.mainChoice == 4; }

// Runs during unwinding too, so an operation left by an exception also gives up the lock.
DataFileLockUntilReturn::~DataFileLockUntilReturn() { st_.dataFileLock.release(); }

void openDataFile(ProgramState& st, tevrak::RandomFile::Access access) {
    st.dataChannel.open(st.dev.files, st.dataFileSpec, susRecordLength, access);
}

void closeDataFile(ProgramState& st) { st.dataChannel.close(); }

int wholeRecordCount(float recordCount) {
    double r = std::nearbyint(static_cast<double>(recordCount));
    // Written as a negation so that a NaN also ends here instead of reaching the cast.
    if (!(r < static_cast<double>(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

std::string readRecord(ProgramState& st, int k) { return st.dataChannel.readRecord(k); }

SusSpecimenRecord readSpecimenRecord(ProgramState& st, int k) {
    return SusSpecimenRecord::fromBytes(st.dataChannel.readRecord(k));
}

void writeSpecimenRecord(ProgramState& st, int k, const SusSpecimenRecord& rec) {
    st.dataChannel.writeRecord(k, rec.toBytes());
}

void takeNextRecordNumber(ProgramState& st) {
    // Checked before either counter changes, so a failure leaves the state as it was.
    if (st.recordNumber == std::numeric_limits<std::int16_t>::max()) throw tevrak::Failure("Overflow");
    ++st.recordNumber;
    ++st.flushCounter;
}

void storeSpecimenRecord(ProgramState& st, const SusSpecimenRecord& rec) {
    writeSpecimenRecord(st, st.recordNumber, rec);
    // The counter went up when the number was taken, so it reads 10 while the tenth record is
    // being stored.
    if (st.flushCounter == 10) {
        closeDataFile(st);
        openDataFile(st);
        st.flushCounter = 0;
    }
}

// Undoes takeNextRecordNumber and is meant for a number not yet stored: after the tenth store the
// counter is 0 and would become -1.
void giveUpSpecimen(ProgramState& st) {
    --st.recordNumber;
    --st.flushCounter;
}

}  // namespace brolix
