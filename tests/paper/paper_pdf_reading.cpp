/*
 * Reads back what the PDF writer produced so the tests can assert on it: the cross-reference table
 * found through startxref, and object 4's content stream inflated with zlib. Each parser returns
 * nullopt as soon as the file leaves the exact layout it expects. The remaining helpers find a
 * command on PATH, run qpdf on bytes written to a scratch folder that is deleted when the check
 * ends, and write and read whole files in binary.
 */
#include "paper_pdf_reading.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>

namespace glint::paper {

std::optional<CrossReference> parse_cross_reference(const std::string& pdf) {
    std::smatch m;
    // The $ anchor requires the file to end with the offset and the end-of-file marker, each
    // followed by one newline.
    static const std::regex startxref("startxref\n([0-9]+)\n%%EOF\n$");
    if (!std::regex_search(pdf, m, startxref)) return std::nullopt;
    CrossReference xref;
    xref.table_offset = std::stoul(m[1]);
    // An offset at or past the end cannot point at a table.
    if (xref.table_offset >= pdf.size()) return std::nullopt;
    const std::string table = pdf.substr(xref.table_offset);
    // The table must be one subsection starting at object 0, whose free entry comes first.
    static const std::regex head("^xref\n0 ([0-9]+)\n0000000000 65535 f \n");
    if (!std::regex_search(table, m, head)) return std::nullopt;
    const std::size_t count = std::stoul(m[1]);
    std::size_t pos = static_cast<std::size_t>(m.length(0));
    // Entries are fixed at 20 bytes: a 10-digit offset, then " 00000 n " and a newline; a header
    // count of 8 gives offsets for objects 1 to 7, and any free entry or nonzero generation
    // rejects the table.
    for (std::size_t i = 1; i < count; ++i, pos += 20) {
        const std::string entry = table.substr(pos, 20);
        if (entry.size() != 20 || entry.substr(10) != " 00000 n \n") return std::nullopt;
        xref.object_offsets.push_back(std::stoul(entry.substr(0, 10)));
    }
    return xref;
}

std::optional<std::string> content_stream_of(ByteView pdf) {
    const std::string text(pdf.begin(), pdf.end());
    std::smatch m;
    // Only this exact dictionary, with Length and FlateDecode and nothing else, is accepted for
    // object 4.
    static const std::regex stream_head("4 0 obj\n<< /Length ([0-9]+) /Filter /FlateDecode >>\nstream\n");
    if (!std::regex_search(text, m, stream_head)) return std::nullopt;
    const std::size_t length = std::stoul(m[1]);
    const std::size_t start = static_cast<std::size_t>(m.position(0) + m.length(0));
    // The declared length must end exactly where the endstream and endobj lines begin.
    if (start + length > text.size() || text.compare(start + length, 18, "\nendstream\nendobj\n") != 0) {
        return std::nullopt;
    }
    // A 4 MiB (1 << 22 bytes) buffer; a stream that inflates to more makes uncompress fail, and
    // nullopt is returned.
    std::string out(1 << 22, '\0');
    uLongf out_len = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &out_len, pdf.data() + start, length) != Z_OK) {
        return std::nullopt;
    }
    out.resize(out_len);
    return out;
}

bool have_tool(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

void expect_qpdf_accepts(ByteView pdf) {
    ScratchDir dir;
    write_file(dir.path() / "page.pdf", pdf);
    // stderr goes into the report file too, so a failure shows qpdf's whole output.
    const std::string command =
        "qpdf --check '" + (dir.path() / "page.pdf").string() + "' > '" + (dir.path() / "report").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const Bytes report = read_file(dir.path() / "report");
    EXPECT_EQ(status, 0) << std::string(report.begin(), report.end());
    // Both a zero exit status and qpdf's clean-report sentence are required.
    EXPECT_NE(std::string(report.begin(), report.end()).find("No syntax or stream encoding errors"), std::string::npos)
        << std::string(report.begin(), report.end());
}

ScratchDir::ScratchDir() {
    std::random_device random;
    // A random number makes it unlikely that two scratch folders share a name.
    path_ = std::filesystem::temp_directory_path() / ("glint-paper-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, ByteView bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace glint::paper
