/*
 * Assembles a one-page PDF around a content stream. write_pdf_file deflates the stream, writes the
 * header, and adds seven objects through PdfObjects in a fixed order. That order makes their
 * numbers 1 to 7 match the references written into the bodies: catalog 1 → pages 2 → page 3 →
 * contents 4, fonts 5 and 6, and info 7. PdfObjects records each object's byte offset, and the
 * cross-reference table lists those offsets after the objects.
 */
#include "paper/pdf_file.hpp"

#include <zlib.h>

#include <array>
#include <new>
#include <vector>

#include <fmt/format.h>

namespace glint::paper {
namespace {

Result<Bytes> deflate_level9(std::string_view data) {
    // compressBound is the worst-case deflated size, so one call to compress2 always has room.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out;
    try {
        out.resize(size);
    } catch (const std::bad_alloc&) {
        return fail(CoreError::out_of_memory());
    }
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9) !=
        Z_OK) {
        return fail(CoreError::io("deflate failed"));
    }
    // compress2 replaced size with the bytes it actually wrote.
    out.resize(size);
    return out;
}

// Appends objects numbered from 1 and remembers where each one starts.
class PdfObjects {
public:
    // Keeps a reference to the output buffer, so the buffer must outlive this object.
    explicit PdfObjects(Bytes& out) : out_(out) {}

    void add(std::string_view body) {
        begin();
        append(body);
        end();
    }

    void add_stream(ByteView compressed) {
        begin();
        // /Length must equal the byte count between the stream and endstream lines, which is
        // exactly the compressed data inserted next.
        append(fmt::format("<< /Length {} /Filter /FlateDecode >>\nstream\n", compressed.size()));
        out_.insert(out_.end(), compressed.begin(), compressed.end());
        append("\nendstream");
        end();
    }

    const std::vector<std::size_t>& offsets() const { return offsets_; }

private:
    void begin() {
        // The offset is taken before "N 0 obj", so the cross-reference entry points at the
        // object's first byte. The number comes from the count after the push, so the first object
        // is 1.
        offsets_.push_back(out_.size());
        append(fmt::format("{} 0 obj\n", offsets_.size()));
    }
    void end() { append("\nendobj\n"); }
    void append(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }

    Bytes& out_;
    std::vector<std::size_t> offsets_;
};

void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

Result<Bytes> write_pdf_file(PageSize page, std::string_view content_stream) {
    auto compressed = deflate_level9(content_stream);
    if (!compressed) return fail(compressed.error());

    Bytes out;
    // The second line is a comment of bytes above 127, by the PDF convention that marks a file as
    // binary.
    append(out, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    PdfObjects objects(out);
    objects.add("<< /Type /Catalog /Pages 2 0 R >>");
    objects.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.add(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {:.2f} {:.2f}] /Contents 4 0 R "
                    "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
                    page.width, page.height));
    objects.add_stream(*compressed);
    objects.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objects.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    objects.add("<< /Title (Glintpost paper copy) /Creator (Glintpost) /Producer (Glintpost by Corvane) >>");

    const std::size_t xref_offset = out.size();
    // The table covers object 0 plus every added object: 8 entries for the seven objects.
    const std::size_t size = objects.offsets().size() + 1;
    append(out, fmt::format("xref\n0 {}\n0000000000 65535 f \n", size));
    // Each entry is a 10-digit offset, a generation and a flag, and " \n" brings it to the 20
    // bytes the format requires.
    for (std::size_t offset : objects.offsets()) append(out, fmt::format("{:010} 00000 n \n", offset));
    // /Info names the last object added, whose number equals the object count.
    append(out, fmt::format("trailer\n<< /Size {} /Root 1 0 R /Info {} 0 R >>\nstartxref\n{}\n%%EOF\n", size,
                            objects.offsets().size(), xref_offset));
    return out;
}

}  // namespace glint::paper
