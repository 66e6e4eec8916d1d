#include "susdata/xlsx.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "susdata/csv.h"
#include "susdata/output.h"
#include "susdata/text.h"
#include "susdata/zip.h"
#include "tevrak/platform/errors.h"

namespace susdata {
namespace {

constexpr std::size_t sheetNameMax = 31;  // what Excel takes
constexpr std::int64_t rowMax = 1048576;  // rows of a worksheet, the header one of them

// The first `count` characters of a UTF-8 text.
std::string firstCharacters(const std::string& s, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size() && n < count; ++n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

std::size_t characters(const std::string& s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

bool taken(const std::vector<std::string>& used, const std::string& name) {
    return std::any_of(used.begin(), used.end(), [&](const std::string& u) { return upperAscii(u) == upperAscii(name); });
}

void appendXml(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

std::string xml(std::string_view text) {
    std::string out;
    appendXml(out, text);
    return out;
}

// A column's letters: 0 is A, 26 is AA.
std::string columnName(std::size_t c) {
    std::string name;
    for (++c; c > 0; c = (c - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

void appendTextCell(std::string& out, const std::string& ref, const std::string& text, bool bold) {
    out += "<c r=\"" + ref + "\"" + (bold ? " s=\"1\"" : "") + " t=\"inlineStr\"><is><t";
    // Blanks at either end are kept only when said so.
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) out += " xml:space=\"preserve\"";
    out += ">";
    appendXml(out, text);
    out += "</t></is></c>";
}

const char* const xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

void member(ZipWriter& zip, const std::string& name, const std::string& content) {
    zip.begin(name);
    zip.write(content);
    zip.end();
}

// Discards what it is given: the warnings of the pass that only measures.
class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

std::string sheetName(const std::string& file, std::vector<std::string>& used) {
    std::string base = cellText(std::filesystem::path(file).filename().string());
    for (char& c : base)
        if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = '_';
    // Excel refuses a name that begins or ends with an apostrophe.
    if (!base.empty() && base.front() == '\'') base.front() = '_';
    if (!base.empty() && base.back() == '\'') base.back() = '_';
    if (base.empty()) base = "Sheet";
    std::string name = firstCharacters(base, sheetNameMax);
    for (int n = 2; taken(used, name); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        name = firstCharacters(base, sheetNameMax - suffix.size()) + suffix;
    }
    used.push_back(name);
    return name;
}

std::int64_t writeXlsx(const std::vector<Input>& inputs, const std::string& output, std::ostream& err,
                       Sink* standardOutput) {
    if (inputs.size() > 60000) throw tevrak::Failure(output + ": a workbook holds at most 60000 worksheets here");
    std::vector<std::string> names;
    for (const Input& in : inputs) sheetName(in.name, names);

    OutputFile file(output, standardOutput);
    ZipWriter zip(file.sink(), output);

    // The parts that list every sheet go out sheet by sheet: nothing of a
    // sheet is kept but its name.
    zip.begin("[Content_Types].xml");
    zip.write(std::string(xmlDeclaration) +
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/styles.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>");
    for (std::size_t i = 1; i <= inputs.size(); ++i)
        zip.write("<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
                  ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
    zip.write("</Types>");
    zip.end();
    member(zip, "_rels/.rels",
           std::string(xmlDeclaration) +
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"" + relNs + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
               "</Relationships>");

    // Each sheet prints its header row on every page.
    zip.begin("xl/workbook.xml");
    zip.write(std::string(xmlDeclaration) + "<workbook xmlns=\"" + mainNs + "\" xmlns:r=\"" + relNs +
              "\"><bookViews><workbookView/></bookViews><sheets>");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        zip.write("<sheet name=\"" + xml(names[i]) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>");
    }
    zip.write("</sheets><definedNames>");
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string quoted;
        for (char c : names[i]) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        zip.write("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"" + std::to_string(i) + "\">'" + xml(quoted) +
                  "'!$1:$1</definedName>");
    }
    zip.write("</definedNames></workbook>");
    zip.end();
    zip.begin("xl/_rels/workbook.xml.rels");
    zip.write(std::string(xmlDeclaration) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    for (std::size_t i = 1; i <= names.size(); ++i) {
        const std::string n = std::to_string(i);
        zip.write("<Relationship Id=\"rId" + n + "\" Type=\"" + relNs + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>");
    }
    zip.write("<Relationship Id=\"rId" + std::to_string(names.size() + 1) + "\" Type=\"" + relNs +
              "/styles\" Target=\"styles.xml\"/></Relationships>");
    zip.end();
    member(zip, "xl/styles.xml",
           std::string(xmlDeclaration) + "<styleSheet xmlns=\"" + mainNs +
               "\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
               "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
               "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
               "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
               "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
               "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
               "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs>"
               "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "</styleSheet>");

    std::vector<Cell> cells;
    std::int64_t skipped = 0;
    Row row;
    Discard discard;
    std::ostream quiet(&discard);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Input& in = inputs[i];
        const std::vector<std::string>& columns = columnsOf(in.kind);
        // The widths of the columns, measured first: they come before the rows.
        std::vector<std::size_t> width(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) width[c] = characters(columns[c]);
        std::int64_t rows = 0;
        {
            DataFile data(in.name, in.kind, quiet);
            while (rows < rowMax - 1 && data.next(row)) {
                cellsOf(in.name, in.kind, row, data.nominalVolume(), cells);
                for (std::size_t c = 0; c < cells.size(); ++c) width[c] = std::max(width[c], characters(cells[c].text));
                ++rows;
            }
        }
        zip.begin("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml");
        std::string out = std::string(xmlDeclaration) + "<worksheet xmlns=\"" + mainNs + "\" xmlns:r=\"" + relNs +
                          "\"><sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>"
                          "<sheetViews><sheetView workbookViewId=\"0\">"
                          "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                          "<selection pane=\"bottomLeft\"/></sheetView></sheetViews>"
                          "<sheetFormatPr defaultRowHeight=\"15\"/><cols>";
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // Characters of the default font, a little more for the bold header and the margins.
            const double w = std::min(255.0, static_cast<double>(width[c]) * 1.1 + 2);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.1f", w);
            out += "<col min=\"" + std::to_string(c + 1) + "\" max=\"" + std::to_string(c + 1) + "\" width=\"" + buf +
                   "\" customWidth=\"1\"/>";
        }
        out += "</cols><sheetData><row r=\"1\">";
        for (std::size_t c = 0; c < columns.size(); ++c) appendTextCell(out, columnName(c) + "1", columns[c], true);
        out += "</row>";
        DataFile data(in.name, in.kind, err);
        std::int64_t r = 1;
        while (data.next(row)) {
            if (r == rowMax) {
                err << "susdata: " << in.name << ", record " << row.record
                    << " on: beyond the last row of a worksheet; skipped\n";
                ++skipped;
                while (data.next(row)) ++skipped;
                break;
            }
            ++r;
            const std::string n = std::to_string(r);
            cellsOf(in.name, in.kind, row, data.nominalVolume(), cells);
            out += "<row r=\"" + n + "\">";
            for (std::size_t c = 0; c < cells.size(); ++c) {
                if (cells[c].type == Cell::Type::number)
                    out += "<c r=\"" + columnName(c) + n + "\"><v>" + cells[c].text + "</v></c>";
                else if (cells[c].type == Cell::Type::text)
                    appendTextCell(out, columnName(c) + n, cells[c].text, false);
            }
            out += "</row>";
            if (out.size() > (1 << 16)) {
                zip.write(out);
                out.clear();
            }
        }
        skipped += data.skipped();
        // Printed across: landscape, the columns fitted to the page width.
        out += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
               "footer=\"0.3\"/><pageSetup orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\"/></worksheet>";
        zip.write(out);
        zip.end();
    }
    zip.finish();
    file.commit();
    return skipped;
}

}  // namespace susdata
