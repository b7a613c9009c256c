#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"

namespace glint::paper {

// What the page says about its payload.
struct PaperInfo {
    std::string title;  // "Untitled" when empty
    std::vector<std::string> lines;  // the first 3 are printed
    std::string printed_date;  // "YYYY-MM-DD", or empty
    bool letter = false;  // US Letter, else A4
    std::string fingerprint;  // the plain pack's pack_fingerprint, or empty when it cannot be read
};

struct PaperResult {
    Bytes pdf;
    // The first 16 hex digits of the pack's fingerprint (the start of what the
    // receiver is shown), also for a protected page; empty when not known.
    std::string fingerprint;
    std::uint32_t codes = 0;  // N
    std::uint32_t tolerance = 0;  // codes the page says may be damaged or missing
    bool protected_page = false;  // made from a password-protected envelope
};

// One PDF page of QR codes carrying `bytes` (a pack or its envelope, at most
// 9072 bytes) as light packets, with the texts that say how to read it back.
Result<PaperResult> make_paper_pdf(ByteView bytes, const PaperInfo& info);

}  // namespace glint::paper
