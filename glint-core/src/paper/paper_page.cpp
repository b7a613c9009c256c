#include "glint/paper/paper_page.hpp"

#include <algorithm>

#include "glint/codes/light_sender.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/paper/paper_layout.hpp"
#include "paper/paper_content.hpp"

namespace glint::paper {
namespace {

// The page takes its packets by index; the header interval only travels
// with the sender's parameters.
constexpr std::uint32_t kPaperHeaderInterval = 1;

// Source symbols per block, as RFC 6330 partitions Kt symbols into Z blocks:
// the first blocks get ceil(Kt / Z), the rest floor(Kt / Z).
std::vector<std::uint32_t> block_source_counts(std::uint64_t total, std::uint32_t blocks) {
    const std::uint64_t large = (total + blocks - 1) / blocks;
    const std::uint64_t small = total / blocks;
    const std::uint64_t large_blocks = total - small * blocks;
    std::vector<std::uint32_t> counts;
    counts.reserve(blocks);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        counts.push_back(static_cast<std::uint32_t>(b < large_blocks ? large : small));
    }
    return counts;
}

// All source packets in sender order, then the repair packets that follow
// them in the sender's index space.
std::vector<Bytes> data_packets(const codes::LightSender& sender, const PaperCut& cut) {
    const std::uint64_t source = sender.source_packet_count();
    std::uint64_t repair = 0;
    for (std::uint32_t k : block_source_counts(source, sender.header().oti_source_blocks())) {
        repair += paper_repair_count(cut, k);
    }
    std::vector<Bytes> packets;
    packets.reserve(source + repair);
    for (std::uint64_t i = 0; i < source + repair; ++i) packets.push_back(sender.packet(i));
    return packets;
}

// The header first and a second copy near the middle, so that a page torn
// or smudged at the top still carries one.
std::vector<Bytes> code_list(const codes::LightSender& sender, std::vector<Bytes> packets) {
    std::vector<Bytes> list;
    list.reserve(packets.size() + 2);
    list.push_back(sender.header_packet());
    for (Bytes& p : packets) list.push_back(std::move(p));
    const std::size_t at = std::min(list.size(), list.size() / 2 + 1);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), sender.header_packet());
    return list;
}

PaperTexts page_texts(const PaperInfo& info, bool protected_page, std::uint32_t tolerance) {
    PaperTexts texts;
    texts.printed_date = info.printed_date;
    texts.tolerance = tolerance;
    texts.protected_page = protected_page;
    if (protected_page) {
        texts.title = "Protected with a password";
    } else {
        texts.title = info.title.empty() ? "Untitled" : info.title;
        texts.lines = info.lines;
    }
    return texts;
}

}  // namespace

Result<PaperResult> make_paper_pdf(ByteView bytes, const PaperInfo& info) {
    if (bytes.empty()) return fail(CoreError::invalid_pack("nothing to print"));
    if (bytes.size() > paper_max_bytes()) return fail(CoreError::payload_exceeds_cap(bytes.size(), paper_max_bytes()));

    const PaperCut cut = paper_cut(bytes.size());
    auto sender = codes::LightSender::create(bytes, paper_light_params(cut.version), kPaperHeaderInterval);
    if (!sender) return fail(sender.error());
    const std::vector<Bytes> packets = code_list(*sender, data_packets(*sender, cut));

    std::vector<qr::QrSymbol> codes;
    codes.reserve(packets.size());
    for (const Bytes& packet : packets) {
        auto code = qr::encode_code(packet, cut.version, kPaperLevel);
        if (!code) return fail(code.error());
        codes.push_back(std::move(*code));
    }

    PaperResult result;
    result.protected_page = lock::is_protected(bytes);
    result.codes = static_cast<std::uint32_t>(codes.size());
    result.tolerance = cut.tolerance;
    result.fingerprint = info.fingerprint.substr(0, 16);

    const std::string content = write_paper_content(info.letter ? kPageLetter : kPageA4,
                                                    page_texts(info, result.protected_page, cut.tolerance), codes);
    auto pdf = write_pdf_file(info.letter ? kPageLetter : kPageA4, content);
    if (!pdf) return fail(pdf.error());
    result.pdf = std::move(*pdf);
    return result;
}

}  // namespace glint::paper
