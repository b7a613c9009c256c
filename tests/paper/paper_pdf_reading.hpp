#pragma once

// Reading back what the PDF writer produced, for the paper tests.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "glint/base/bytes.hpp"

namespace glint::paper {

struct CrossReference {
    std::vector<std::size_t> object_offsets;  // objects 1..n
    std::size_t table_offset = 0;  // as given after startxref
};

// The cross-reference table found through startxref.
std::optional<CrossReference> parse_cross_reference(const std::string& pdf);

// The inflated content stream of object 4.
std::optional<std::string> content_stream_of(ByteView pdf);

// True when the command can be found on PATH.
bool have_tool(const char* name);

// Runs `qpdf --check` on the bytes and expects a clean report.
void expect_qpdf_accepts(ByteView pdf);

// A scratch folder removed at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, ByteView bytes);
Bytes read_file(const std::filesystem::path& path);

}  // namespace glint::paper
