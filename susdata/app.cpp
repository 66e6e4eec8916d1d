/*
 * Turns a command line into one conversion, check or drawing of measurement files and gives back
 * the exit status. run parses the arguments, has the input files checked for kind and readability,
 * refuses an output that is one of them, and then hands over to the writer or chart of the chosen
 * subcommand. Records and journal lines stream through callbacks, so CSV rows go out in pieces
 * while tables that need all rows are written at the end. Skipped records and values too large are
 * counted on the way and decide between status 0 and 1; a Failure thrown at any step inside the
 * second try block becomes status 2.
 */
#include "susdata/app.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "susdata/csv.h"
#include "susdata/groups.h"
#include "susdata/journal.h"
#include "susdata/magic.h"
#include "susdata/numbers.h"
#include "susdata/output_host.h"
#include "susdata/plot.h"
#include "susdata/plot_scale.h"
#include "susdata/records.h"
#include "susdata/series.h"
#include "susdata/summary.h"
#include "susdata/text.h"
#include "susdata/xlsx.h"
#include "tevrak/platform/errors.h"

namespace susdata {
namespace {

// Which kinds may be given together: any, or .SUS files alone (in a plot
// or a table).
enum class Mix { anyKinds, plot, table };

// The order of the files is kept, as output rows and the --block count follow it. The callers
// require at least one FILE, so they may use front() of the result.
std::vector<Input> inputsOf(const std::vector<std::string>& files, Mix mix) {
    std::vector<Input> inputs;
    for (const std::string& name : files) {
        const std::optional<Kind> kind = kindOfName(name);
        if (!kind) throw tevrak::Failure(name + ": not a .SUS, .SU1 or .SU3 file (the extension tells the kind)");
        // Comparing with the first file is enough, since those between have passed the same test.
        // With a.SU1, b.SU3 and c.SUS the second passes, as neither is .SUS, and the third fails.
        if (mix != Mix::anyKinds && !inputs.empty() && (inputs.front().kind == Kind::sus) != (*kind == Kind::sus))
            throw tevrak::Failure(std::string("a .SUS file and a .SU1 or .SU3 file cannot share a ") +
                                  (mix == Mix::plot ? "plot: " : "table: ") + inputs.front().name + ", " + name);
        inputs.push_back({name, *kind});
    }
    // Every file is looked at before anything is written.
    for (const Input& in : inputs) checkReadable(in.name);
    return inputs;
}

// Has to run before an output is opened: after that a data file given as output by mistake could
// already be replaced.
void checkOutput(const std::string& output, const std::vector<Input>& inputs) {
    if (output == "-") return;  // standard output
    for (const Input& in : inputs)
        if (host::sameFile(output, in.name))
            throw tevrak::Failure(output + ": is one of the data files read; susdata does not write to them");
}

// True when two names spell one file whether it is there or not: "a//b",
// "a/./b" and "a/b" are one, and on Windows "a/b" and "a\b".
bool sameName(const std::string& a, const std::string& b) {
    // Works on the spelling alone and touches no disk, so it can compare outputs that do not exist
    // yet. host::sameFile is asked beside it where two names may lead to one file.
    return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

// Reads every record of every file; the number of records skipped.
std::int64_t forEachRow(const std::vector<Input>& inputs, std::ostream& err,
                        const std::function<void(const DataFile&, const Row&)>& use) {
    // One Row is used again for all records, so a callback that wants to keep something past its
    // call must copy it.
    std::int64_t skipped = 0;
    Row row;
    for (const Input& in : inputs) {
        DataFile file(in.name, in.kind, err);
        while (file.next(row)) use(file, row);
        // Asked for after the last record, when the file's count is complete.
        skipped += file.skipped();
    }
    return skipped;
}

std::int64_t writeCsv(const std::vector<Input>& inputs, Formulas formulas, Sink& out, std::ostream& err,
                      Overflows& overflows) {
    // Writes the header and then a row per record, by one of two ways: series files go through
    // cells, .SUS files through a shorter path that formats the repeated fields once per file.
    std::string line;
    // .SU1 and .SU3 files together: one table of the columns of both.
    const bool both = std::any_of(inputs.begin(), inputs.end(), [&](const Input& in) { return in.kind != inputs.front().kind; });
    // The header and the cells must agree on the columns, so both is passed on to cellsOf as well.
    // One .SU1 file has its own columns; with a .SU3 file beside it, the rows of each have the
    // columns of both.
    appendCsvLine(both ? seriesColumns() : columnsOf(inputs.front().kind), line);
    std::vector<Cell> cells;
    // Lines are gathered into large writes.
    auto flush = [&](bool always) {
        // 1 << 16 is 65536 bytes. The check comes after a whole row has been added, so a write
        // ends at the end of a row and the buffer grows past the limit by less than one row.
        if (always || line.size() >= (1 << 16)) {
            out.write(line);
            line.clear();
        }
    };
    if (inputs.front().kind != Kind::sus) {
        UnreadLabels unread;
        const std::int64_t skipped = forEachRow(inputs, err, [&](const DataFile& file, const Row& row) {
            unread.note(file.name(), row.state, row.record);
            cellsOf(file.name(), file.kind(), row, file.nominalVolume(), cells, overflows, both);
            appendCsvLine(cells, line, formulas);
            flush(false);
        });
        // Writes what is left below the limit. For files without a good record this is the header
        // alone.
        flush(true);
        unread.tell(err, "its treatment cells are left empty");
        return skipped;
    }
    // .SUS files, a million records and more: the fields that stay the same
    // through a file are made once.
    std::int64_t skipped = 0;
    Row row;
    std::string scratch;
    Cell cell;
    for (const Input& in : inputs) {
        DataFile file(in.name, in.kind, err);
        // These two fields depend on the file and not on the record, so they are quoted and
        // guarded here and then copied into each row.
        setText(cell, in.name);
        const std::string fileField = csvField(cell, formulas);
        // Without a nominal volume the cell is an empty one, so the column stays in place.
        cell = file.nominalVolume() ? Cell{Cell::Type::number, decimalText(*file.nominalVolume()), *file.nominalVolume()} : Cell{};
        const std::string nominalField = csvField(cell, formulas);
        while (file.next(row)) {
            appendSusCsvLine(fileField, row, nominalField, line, formulas, scratch);
            flush(false);
        }
        skipped += file.skipped();
    }
    flush(true);
    return skipped;
}

// The specimens table goes where -s says, else beside the measurements.
std::string specimensPath(const std::string& output, const std::string& specimens) {
    // An empty result means that no specimens table is written, nor the tables beside it; this
    // happens with -o - and no -s.
    if (!specimens.empty() || output == "-") return specimens;
    // out/measurements.txt gives out/specimens.txt. A bare file name has an empty parent path and
    // gives specimens.txt in the current directory.
    const std::filesystem::path beside = std::filesystem::path(output).parent_path() / "specimens.txt";
    if (std::filesystem::path(output).filename() == "specimens.txt")
        throw tevrak::Failure(output + ": the measurements would take the specimens table's place; name it with -s");
    return beside.string();
}

// The samples, sites and locations tables, beside the specimens table.
std::vector<std::string> upperTablePaths(const std::string& specimens) {
    // They follow the specimens table and not the measurements: -s tables/spec.txt puts
    // samples.txt into tables, wherever -o points. writeMagic relies on this order of the three
    // names.
    std::vector<std::string> paths;
    for (const char* name : {"samples.txt", "sites.txt", "locations.txt"})
        paths.push_back((std::filesystem::path(specimens).parent_path() / name).string());
    return paths;
}

std::int64_t writeMagic(const std::vector<Input>& inputs, const std::string& output, const std::string& specimens,
                        Grouping grouping, const std::string& location, Sink& out, std::ostream& err) {
    // The outputs are set up before the first record is read, so one that cannot be opened does
    // not cost a pass over the data.
    OutputFile file(output, &out);
    std::vector<std::unique_ptr<OutputFile>> upper;  // specimens, samples, sites, locations
    if (!specimens.empty()) {
        upper.push_back(std::make_unique<OutputFile>(specimens, &out));
        for (const std::string& p : upperTablePaths(specimens)) upper.push_back(std::make_unique<OutputFile>(p, &out));
    }
    MagicTables tables(std::move(grouping));
    // Both are estimates for reserve and do not affect the result: records from the file sizes,
    // damaged ones included, and the length of the longest file stem. A file whose size cannot be
    // had adds nothing to records.
    std::size_t records = 0, stem = 0;
    for (const Input& in : inputs) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(in.name, ec);
        if (!ec) records += static_cast<std::size_t>(size) / static_cast<std::size_t>(recordLengthOf(in.kind));
        stem = std::max(stem, fileStem(in.name).size());
    }
    tables.reserve(records, stem);
    std::string lines = magicHeader();
    // Each call adds the measurement's line to lines and also remembers what the upper tables
    // need, which is why those are written after the last record.
    const std::int64_t skipped = forEachRow(inputs, err, [&](const DataFile& data, const Row& row) {
        tables.measurement(data.name(), data.kind(), row, err, lines);
        if (lines.size() >= (1 << 16)) {
            file.sink().write(lines);
            lines.clear();
        }
    });
    // What remains below 65536 bytes, or the header alone when no record was read.
    file.sink().write(lines);
    // upper is either empty or holds four files, so the indexes 0 to 3 are valid here.
    if (!upper.empty()) {
        tables.writeSpecimens(upper[0]->sink());
        tables.writeSamples(upper[1]->sink());
        tables.writeSites(upper[2]->sink(), location);
        tables.writeLocations(upper[3]->sink(), location);
    }
    tables.tell(err);
    // The commits come after the writing of all the tables, so a Failure while reading or writing
    // leaves before the first of them.
    file.commit();
    for (auto& u : upper) u->commit();
    // Adds the records that were read but that the tables left out to those the reader skipped.
    return skipped + tables.skipped();
}

// Journals are told by their content, not their names; each is looked at
// before anything is written.
void checkJournals(const std::vector<std::string>& journals, const std::string& output = {}) {
    // The commands that write to standard output give no output name, and the comparison is left
    // out; plot with --block gives the picture's name.
    for (const std::string& name : journals) {
        checkReadable(name);
        if (!output.empty() && host::sameFile(output, name))
            throw tevrak::Failure(output + ": is one of the journals read; susdata does not write to them");
    }
}

std::int64_t writeJournalCsv(const std::vector<std::string>& journals, Formulas formulas, Sink& out,
                             std::ostream& err) {
    std::string line;
    appendCsvLine(journalColumns(), line);
    out.write(line);
    std::vector<Cell> cells;
    // The row is written at once and line is cleared for the next, so a row read before a later
    // failure has already gone to out.
    return forEachJournalLine(journals, err, [&](const JournalLine& l) {
        journalCells(l, cells);
        line.clear();
        appendCsvLine(cells, line, formulas);
        out.write(line);
    });
}

// The width of the terminal the help, the table and the text chart go to:
// COLUMNS when set, else the terminal's, else 80.
int terminalColumns() {
    if (const char* c = std::getenv("COLUMNS")) {
        // atoi gives 0 for a text that is no number, so COLUMNS=abc, 0 or -5 falls through to the
        // terminal's own width. COLUMNS=20 is raised to 40 and 500 lowered to 250.
        const int n = std::atoi(c);
        if (n > 0) return std::clamp(n, 40, 250);
    }
    if (const int columns = host::terminalColumns(); columns > 0) return std::clamp(columns, 40, 250);
    return 80;
}

// The help's long lines broken at blanks to the width; a line that goes
// on does so under the start of its description (the text after the
// first run of two blanks), else under its own start.
std::string wrapped(const std::string& text, std::size_t width) {
    // Takes the text line by line, finds the indent that continuation lines get, and then cuts
    // pieces off the front of the line until the rest fits.
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t lead = line.find_first_not_of(' ');
        std::size_t indent = lead == std::string::npos ? 0 : lead;
        const std::size_t gap = line.find("  ", indent);
        // At least 20 columns must remain right of the indent, or the line's own start is used.
        // For a line with two blanks, --raw, six blanks and a description, indent is 2, gap 7 and
        // the description 13, so further lines start at column 13.
        if (gap != std::string::npos && gap + 20 <= width) {
            const std::size_t description = line.find_first_not_of(' ', gap);
            if (description != std::string::npos && description + 20 <= width) indent = description;
        }
        // Widths are counted in characters and not in bytes, because the help holds signs such as
        // the degree sign that take more than one byte.
        while (characters(line) > width) {
            // The last blank that leaves the first part within the width.
            std::size_t cut = std::string::npos;
            // Starting past the indent keeps the leading blanks from being taken for a place to
            // cut, which would leave an empty first part.
            for (std::size_t i = indent + 1; i < line.size() && characters(std::string_view(line).substr(0, i)) <= width; ++i)
                if (line[i] == ' ') cut = i;
            // A word longer than the width is left whole and the line runs over.
            if (cut == std::string::npos) break;
            // Blanks on both sides of the cut are dropped; the indent takes their place on the
            // next line.
            out += line.substr(0, line.find_last_not_of(' ', cut) + 1) + "\n";
            line = std::string(indent, ' ') + line.substr(line.find_first_not_of(' ', cut));
        }
        out += line;
        // The last line gets a line end only if the text had one there.
        if (end < text.size()) out += "\n";
    }
    return out;
}

const char* const description =
    "Reads the .SUS files of brolix and the .SU1 and .SU3 files of tivan and writes their results for "
    "spreadsheets, the MagIC database and plots. The data files are only read.";

// The statuses and the rule for values beyond 3.4e+38 are kept by the end of run and by the
// writers, so a change there needs a change here.
const char* const footer =
    "A damaged record, or journal line, is skipped with a warning naming the file and the record or\n"
    "line; the rest is written. A computed value beyond 3.4e+38 is left empty, with a warning.\n"
    "Exit status: 0 every record was read and every value written, 1 some were skipped or left empty\n"
    "(refit: or some reading differs), 2 a usage error or a file that cannot be read or written\n"
    "(FIFOs and devices are not read). An existing output file is replaced only when the new one is\n"
    "complete; -o - is standard output, and a device, or a FIFO that is being read, is written into\n"
    "as it is.";

const char* const rawHelp =
    "cells as they are: no apostrophe before a text that begins with = + - @ and is no number "
    "(which a spreadsheet would otherwise run as a formula)";

}  // namespace

// Results go to out, warnings and errors to err, so a table on standard output stays free of
// messages. Exceptions other than those of the parser and Failure pass on to the caller.
int run(int argc, const char* const* argv, Sink& out, std::ostream& err) {
    CLI::App app(description, "susdata");
    app.footer(footer);
    // Exactly one subcommand is parsed. That is why files, output, raw, prefix and groupsFile can
    // each be bound to options of several subcommands, and why the chain of conditions below needs
    // no final else.
    app.require_subcommand(1, 1);
    std::vector<std::string> files;
    std::string output;

    CLI::App* csv = app.add_subcommand("csv", "CSV on standard output: a header row, then one row per specimen record, in file order; .SUS files alone, or .SU1 and .SU3 files (together: the columns of both, empty where a kind has none); the state followed by its treatment as treatment_kind (NRM, AF, thermal), treatment_mT and treatment_degC; .SU3 rows end in susc_sd, the spread of the three directions");
    csv->add_option("FILE", files, "data files (.SUS, .SU1 or .SU3)")->required();
    bool raw = false;
    csv->add_flag("--raw", raw, rawHelp);

    CLI::App* xlsx = app.add_subcommand("xlsx", "an Excel workbook: one worksheet per file, its columns as csv has them, numbers as numeric cells in one fixed format per column, the header row bold and frozen, columns as wide as their contents; sheets print landscape on A4 (or --paper letter), fitted to the page width, the header row on each page");
    xlsx->add_option("FILE", files, "data files (.SUS, .SU1 or .SU3)")->required();
    xlsx->add_option("-o,--output", output, "the workbook to write, e.g. results.xlsx; - for standard output")->required();
    std::string paper = "a4";
    xlsx->add_option("--paper", paper, "the paper the sheets print on: a4 or letter")
        ->capture_default_str()
        ->check(CLI::IsMember({"a4", "letter"}));

    CLI::App* magic = app.add_subcommand("magic", "MagIC data model 3 tables (measurements, specimens, samples, sites and locations; tab separated) for upload and PmagPy; measurement names FILESTEM-SPECIMEN-STEP, one experiment per series");
    magic->add_option("FILE", files, "data files (.SUS, .SU1 or .SU3)")->required();
    magic->add_option("-o,--output", output, "the table to write, e.g. measurements.txt; - for standard output")->required();
    std::string specimens;
    magic->add_option("-s,--specimens", specimens,
                      "the specimens table to write (sample, volume, mass, experiments, method codes), and beside "
                      "it samples.txt, sites.txt and locations.txt; by default specimens.txt beside -o, none for "
                      "-o - without -s");
    std::string groupsFile;
    // 0 stands for not given; the option's check refuses it as an input.
    std::size_t prefix = 0;
    std::string location = "unknown";
    auto* groupsOption = magic->add_option(
        "--groups", groupsFile,
        "a file of lines SPECIMEN,SAMPLE[,SITE] (comma or TAB) naming the sample and site of each specimen; by "
        "default each specimen is a sample and site of its own");
    magic->add_option("--group", prefix, "the first N characters of a specimen's name name its sample and site")
        ->check(CLI::PositiveNumber)
        ->excludes(groupsOption);
    magic->add_option("--location", location, "the name of the location of the sites")->capture_default_str();

    CLI::App* journal = app.add_subcommand(
        "journal",
        "CSV on standard output of the measurement journals of brolix and tivan: a header row, then one row per "
        "line, in order; the raw words and pairs left out, a summary of them in the last columns");
    journal->add_option("FILE", files, "journals (FILE.jsonl)")->required();
    journal->add_flag("--raw", raw, rawHelp);

    CLI::App* refit = app.add_subcommand(
        "refit",
        "fits every QMB-5 block of the journals again from its words, as the programs do, and tells each reading "
        "whose stored fit, susceptibility or reading differs by a bit; then how many blocks and how many differ");
    refit->add_option("FILE", files, "journals (FILE.jsonl)")->required();

    CLI::App* summary = app.add_subcommand(
        "summary",
        "one row per series (file, specimen, quantity) of .SU1/.SU3 files: the number of states, the first value "
        "(k0), the maximum, the minimum and the last, each with its state, and last/first; CSV on standard output");
    summary->add_option("FILE", files, "data files (.SU1, .SU3)")->required();
    bool table = false;
    summary->add_flag("--table", table,
                      "an aligned table for the terminal instead of CSV, its columns in blocks that fit the width "
                      "of the terminal (COLUMNS), each block led by file and specimen");
    bool wide = false;
    summary->add_flag("--wide", wide, "with --table, one line per series however wide")->needs("--table");
    summary->add_flag("--raw", raw, rawHelp);

    CLI::App* plot = app.add_subcommand(
        "plot",
        "a plot: for .SU1/.SU3 the susceptibility (the mean for .SU3) against the treatment, one line per series "
        "(file, specimen), a panel per quantity, an x axis per kind of treatment (mT, \u00B0C) with NRM before the "
        "first step; for .SUS one bar per specimen, a panel per quantity with every specimen that has it, and past "
        "a few hundred specimens their distribution; with --block a QMB-5 block of the journals. Sizes on paper "
        "(one journal column by default). Without -o a text chart on the terminal");
    plot->add_option("FILE", files, "data files (.SUS alone, or .SU1 and .SU3), or journals with --block")->required();
    // 0 means no --block. The check for a positive number keeps a typed 0 from being taken for a
    // missing option.
    std::int64_t block = 0;
    plot->add_option("--block", block,
                     "draw the N-th QMB-5 block of the journals (from 1, across the files in order): its samples "
                     "with the stored fit's step pattern and drift; needs -o")
        ->check(CLI::PositiveNumber);
    plot->add_option("-o,--output", output, "the picture to write: OUT.png, OUT.pdf or OUT.svg");
    bool normalise = false;
    plot->add_flag("--normalise,--normalize", normalise,
                   "divide each series by its value at NRM, or at the step --reference names (\u03BA/\u03BA\u2080)");
    std::string reference;
    plot->add_option("--reference", reference, "the step --normalise divides by (default NRM), e.g. AF5 or T100");
    bool log = false;
    plot->add_flag("--log", log, "a logarithmic value axis; values <= 0 are left out and told");
    bool spread = false;
    plot->add_flag("--spread", spread, "error bars of .SU3 records: the s.d. of the three directions (anisotropy)");
    std::string quantity;
    plot->add_option("--quantity", quantity, "for .SUS: bulk, mass or total alone")
        ->check(CLI::IsMember({"bulk", "mass", "total"}));
    plot->add_option("--group", prefix,
                     "groups of the specimens whose names share their first N characters, each drawn as its mean with "
                     "an envelope of \u00B11 s.d.")
        ->check(CLI::PositiveNumber);
    plot->add_option("--groups", groupsFile,
                     "groups by site from a file of lines SPECIMEN,SAMPLE[,SITE] (as for magic), drawn as with --group")
        ->excludes("--group");
    std::string title;
    plot->add_option("--title", title, "a title over the plot");
    std::string size;
    plot->add_option("--size", size,
                     "the picture's size on paper: single (85x60mm, one journal column), double (175x110mm) or WxH "
                     "in mm, cm or in; default single");
    double dpi = 300;
    plot->add_option("--dpi", dpi, "pixels per inch of a PNG")->capture_default_str()->check(CLI::Range(30.0, 2400.0));
    // 0 means not given, which the ranges keep apart from any value typed. Either may be given
    // alone, and the other side then stays that of the default page.
    int width = 0, height = 0;
    plot->add_option("--width", width, "in pixels (PNG) or points (PDF, SVG), instead of --size")
        ->check(CLI::Range(200, 20000))->excludes("--size");
    plot->add_option("--height", height, "in pixels (PNG) or points (PDF, SVG), instead of --size")
        ->check(CLI::Range(150, 20000))->excludes("--size");

    // The two help exceptions derive from ParseError in CLI11, so their handlers must stand before
    // its own; otherwise a call for help would end as a usage error with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out.write(wrapped(app.help(), static_cast<std::size_t>(terminalColumns())));
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out.write(wrapped(app.help("", CLI::AppFormatMode::All), static_cast<std::size_t>(terminalColumns())));
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "susdata: " << e.what() << "\n" << "Run with --help for more information.\n";
        return 2;
    }

    // The samples and sites of the specimens, for magic and plot.
    auto grouping = [&] {
        // A function and not a value, so that a groups file is read when magic or plot asks for
        // it, inside the try block below, where its Failure becomes a message and status 2. The
        // parser lets --group and --groups not stand together.
        return !groupsFile.empty() ? Grouping::fromFile(groupsFile) : prefix > 0 ? Grouping::byPrefix(prefix) : Grouping();
    };

    try {
        const Formulas formulas = raw ? Formulas::raw : Formulas::guarded;
        // Set from the return value by most writers, and through a reference by Summary,
        // blockChartOf and chartOf.
        std::int64_t skipped = 0;
        Overflows overflows(err);
        bool differs = false;  // refit: some reading differs
        if (*csv) {
            // inputsOf is finished before writeCsv starts, so an unreadable last file stops the
            // command before the header is out.
            skipped = writeCsv(inputsOf(files, Mix::table), formulas, out, err, overflows);
        } else if (*xlsx) {
            const std::vector<Input> inputs = inputsOf(files, Mix::anyKinds);
            checkOutput(output, inputs);
            skipped = writeXlsx(inputs, output, err, overflows, &out, paper == "letter" ? Paper::letter : Paper::a4);
        } else if (*magic) {
            const std::vector<Input> inputs = inputsOf(files, Mix::anyKinds);
            checkOutput(output, inputs);
            const std::string specimensTable = specimensPath(output, specimens);
            if (!specimensTable.empty()) {
                // output stands at index 0 and has been checked above, so the loop starts at 1.
                // Each table is compared with those before it, 10 pairs for the five.
                std::vector<std::string> tables{output, specimensTable};
                for (const std::string& p : upperTablePaths(specimensTable)) tables.push_back(p);
                for (std::size_t i = 1; i < tables.size(); ++i) {
                    checkOutput(tables[i], inputs);
                    // The spelling finds two names of a file that is not there yet, sameFile finds
                    // one file behind two names. For example, -o samples.txt without -s meets the
                    // samples table at index 2 and is refused, as both would be written there.
                    for (std::size_t j = 0; j < i; ++j)
                        if (sameName(tables[i], tables[j]) || host::sameFile(tables[i], tables[j]))
                            throw tevrak::Failure(tables[i] + (i == 1 ? ": the measurements and specimens tables need two files"
                                                                      : ": the MagIC tables need a file each"));
                }
            }
            skipped = writeMagic(inputs, output, specimensTable, grouping(), location, out, err);
        } else if (*journal) {
            checkJournals(files);
            skipped = writeJournalCsv(files, formulas, out, err);
        } else if (*refit) {
            checkJournals(files);
            Refit r;
            // Differences are written to out as the lines are read, and the totals come after
            // them.
            skipped = forEachJournalLine(files, err, [&](const JournalLine& l) { r.line(l, out); });
            out.write(std::to_string(r.blocks()) + (r.blocks() == 1 ? " block" : " blocks") + " re-fitted, " +
                      std::to_string(r.differing()) + " differ\n");
            differs = r.differing() > 0;
        } else if (*summary) {
            // Mix::plot refuses .SUS files beside the others, so the kind of the first file speaks
            // for all of them.
            const std::vector<Input> inputs = inputsOf(files, Mix::plot);
            if (inputs.front().kind == Kind::sus)
                throw tevrak::Failure(inputs.front().name + ": a .SUS file has no series to sum up (summary reads .SU1 and .SU3 files)");
            // The constructor reads the files to their end, so the rows below are made from a
            // complete summary.
            const Summary summary(inputs, err, skipped, overflows);
            if (table) {
                // A width of 0 lets the table run as wide as it needs.
                out.write(alignedTable(summaryColumns(), summary, wide ? 0 : static_cast<std::size_t>(terminalColumns())));
            } else {
                std::string text;
                appendCsvLine(summaryColumns(), text);
                std::vector<Cell> cells;
                for (std::size_t i = 0; i < summary.rows(); ++i) {
                    summary.row(i, cells);
                    appendCsvLine(cells, text, formulas);
                    if (text.size() >= (1 << 16)) {
                        out.write(text);
                        text.clear();
                    }
                }
                out.write(text);
            }
        } else if (*plot) {
            // Stays empty without -o, which below means a text chart on out.
            std::optional<Format> format;
            if (!output.empty()) {
                format = formatOfName(output);
                if (!format) throw tevrak::Failure(output + ": the picture's name must end in .png, .pdf or .svg");
            }
            std::optional<Page> page = pageOfSize(size.empty() ? "single" : size);
            if (!page) throw tevrak::Failure("--size " + size + ": not single, double or WxH in mm, cm or in (85x60mm)");
            page->dpi = dpi;
            // Pixels of a PNG, points of a PDF or SVG.
            const double perPixel = format == Format::png ? 72 / dpi : 1;
            if (width > 0) page->width = width * perPixel;
            if (height > 0) page->height = height * perPixel;
            if (block > 0) {
                // The parser does not know these combinations, so they are refused here, before
                // any journal is opened.
                if (normalise) throw tevrak::Failure("--normalise is for .SU1 and .SU3 files, not for --block");
                if (log) throw tevrak::Failure("--log is for data files, not for --block");
                if (!format) throw tevrak::Failure("--block needs -o OUT.png, OUT.pdf or OUT.svg");
                checkJournals(files, output);
                const BlockChart chart = blockChartOf(files, block, err, skipped);
                drawBlockFile(chart, output, *format, *page);
            } else {
                const std::vector<Input> inputs = inputsOf(files, Mix::plot);
                // Enough to look at the first file, as inputsOf has refused a mixture.
                const bool sus = inputs.front().kind == Kind::sus;
                if (normalise && sus)
                    throw tevrak::Failure("--normalise needs .SU1 or .SU3 files: a .SUS file has no series to normalise");
                if (!reference.empty() && !normalise) throw tevrak::Failure("--reference goes with --normalise");
                if (!quantity.empty() && !sus) throw tevrak::Failure("--quantity is for .SUS files");
                if ((prefix > 0 || !groupsFile.empty()) && sus)
                    throw tevrak::Failure("--group and --groups are for the series of .SU1 and .SU3 files");
                if (format) checkOutput(output, inputs);
                PlotOptions options;
                options.normalise = normalise;
                options.reference = reference;
                options.log = log;
                options.spread = spread;
                // The parser admits just bulk, mass and total, so the last branch is total.
                // Without the option, options.quantity is left as it was.
                if (!quantity.empty())
                    options.quantity = quantity == "bulk" ? BarChart::bulk : quantity == "mass" ? BarChart::mass : BarChart::total;
                options.grouping = grouping();
                options.title = title;
                // Past a few hundred specimens, or more than the picture
                // holds, their distribution.
                options.maxBars = format ? std::min<std::size_t>(barsThatFit(*page), 300) : 300;
                // Reads all the files and gives back the kind of chart to draw; skipped and
                // overflows are filled on the way, for the exit status.
                const Chart chart = chartOf(inputs, options, err, skipped, &overflows);
                if (const auto* d = std::get_if<Distribution>(&chart))
                    err << "susdata: " << chart::thousands(d->specimens)
                        << " specimens, more than bars show: drawn as their distribution (N, median and quartiles)\n";
                if (format)
                    drawChartFile(chart, output, *format, *page);
                else
                    out.write(textChart(chart, terminalColumns()));
            }
        }
        // Told after the results, as the count is complete only then.
        if (overflows.count() > 0)
            err << "susdata: " << overflows.count() << (overflows.count() == 1 ? " value" : " values")
                << " beyond 3.4e+38 not written\n";
        if (skipped > 0) {
            // Journals are counted in lines and data files in records; plot reads journals when a
            // block is asked for.
            const bool lines = *journal || *refit || block > 0;
            const char* what = lines ? (skipped == 1 ? " line" : " lines") : (skipped == 1 ? " record" : " records");
            err << "susdata: " << skipped << what << " skipped\n";
            return 1;
        }
        // Reached with nothing skipped. A differing reading in refit or a value left empty still
        // gives 1.
        return differs || overflows.count() > 0 ? 1 : 0;
    } catch (const tevrak::Failure& f) {
        err << "susdata: " << f.what() << "\n";
        // Detail goes on a line of its own, without the program's name before it.
        if (!f.detail().empty()) err << f.detail() << "\n";
        return 2;
    }
}

}  // namespace susdata
