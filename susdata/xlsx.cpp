#include "susdata/xlsx.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "susdata/csv.h"
#include "susdata/output.h"
#include "susdata/text.h"
#include "tevrak/platform/errors.h"

namespace susdata {
namespace {

// The first `count` characters of a UTF-8 text.
std::string firstCharacters(const std::string& s, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size() && n < count; ++n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

bool taken(const std::vector<std::string>& used, const std::string& name) {
    return std::any_of(used.begin(), used.end(), [&](const std::string& u) { return upperAscii(u) == upperAscii(name); });
}

tevrak::Failure bookFailure(const std::string& output, lxw_error e) {
    return tevrak::Failure(output + ": " + lxw_strerror(e));
}

// A numeric cell holds the value its decimal text stands for, so that a
// spreadsheet shows 53.3 and not the float's 53.29999923706055.
double cellValue(const Cell& c) {
    double v = 0;
    std::from_chars(c.text.data(), c.text.data() + c.text.size(), v);
    return v;
}

}  // namespace

std::string sheetName(const std::string& file, std::vector<std::string>& used) {
    std::string base = cellText(std::filesystem::path(file).filename().string());
    for (char& c : base)
        if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = '_';
    // Excel refuses a name that begins or ends with an apostrophe.
    if (!base.empty() && base.front() == '\'') base.front() = '_';
    if (!base.empty() && base.back() == '\'') base.back() = '_';
    if (base.empty()) base = "Sheet";
    std::string name = firstCharacters(base, LXW_SHEETNAME_MAX);
    for (int n = 2; taken(used, name); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        name = firstCharacters(base, LXW_SHEETNAME_MAX - suffix.size()) + suffix;
    }
    used.push_back(name);
    return name;
}

std::int64_t writeXlsx(const std::vector<Input>& inputs, const std::string& output, std::ostream& err,
                       Sink* standardOutput) {
    OutputFile file(output, standardOutput);
    const std::string temp = file.temporaryPath().string();
    // Rows go to disk as they are written, so a long file costs no memory.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(temp.c_str(), &options);
    if (!book) throw tevrak::Failure(output + ": the workbook cannot be made");
    struct Closer {
        lxw_workbook*& book;
        ~Closer() {
            if (book) workbook_close(book);
        }
    } closer{book};
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);

    std::vector<std::string> used;
    std::vector<Cell> cells;
    std::int64_t skipped = 0;
    Row row;
    for (const Input& in : inputs) {
        DataFile data(in.name, in.kind, err);
        lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName(in.name, used).c_str());
        if (!sheet) throw tevrak::Failure(output + ": no worksheet for " + in.name);
        const std::vector<std::string>& columns = columnsOf(in.kind);
        worksheet_set_column(sheet, 0, 0, 24, nullptr);
        worksheet_set_column(sheet, 1, static_cast<lxw_col_t>(columns.size() - 1), 14, nullptr);
        for (std::size_t c = 0; c < columns.size(); ++c)
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), columns[c].c_str(), bold);
        worksheet_freeze_panes(sheet, 1, 0);
        lxw_row_t r = 1;
        while (data.next(row)) {
            if (r == LXW_ROW_MAX) {
                err << "susdata: " << in.name << ", record " << row.record
                    << " on: beyond the last row of a worksheet; skipped\n";
                ++skipped;
                while (data.next(row)) ++skipped;
                break;
            }
            cellsOf(in.name, in.kind, row, data.nominalVolume(), cells);
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const auto col = static_cast<lxw_col_t>(c);
                if (cells[c].type == Cell::Type::number)
                    worksheet_write_number(sheet, r, col, cellValue(cells[c]), nullptr);
                else if (cells[c].type == Cell::Type::text)
                    worksheet_write_string(sheet, r, col, cells[c].text.c_str(), nullptr);
            }
            ++r;
        }
        skipped += data.skipped();
    }
    const lxw_error e = workbook_close(book);
    book = nullptr;
    if (e != LXW_NO_ERROR) throw bookFailure(output, e);
    file.commit();
    return skipped;
}

}  // namespace susdata
