/*
 * Checks the bytes write_pdf_file produces: the header, seven objects whose cross-reference
 * offsets must each land on their "N 0 obj" line, a trailer pointing at the catalog and the info
 * object, fixed dictionaries for the catalog, fonts and info, and a content stream that inflates
 * back to its input. It also checks the media box of each paper size and has qpdf check a page
 * whose strings need escaping.
 */
#include "paper/pdf_file.hpp"
#include <gtest/gtest.h>
#include "paper_pdf_reading.hpp"

namespace glint::paper {
namespace {

TEST(PdfFile, LayoutOfObjectsCrossReferenceAndTrailer) {
    const std::string content = "BT /F1 9.5 Tf 10.00 20.00 Td (Hello) Tj ET\n0 g\n1.00 2.00 3.00 4.00 re\nf\n";
    auto pdf = write_pdf_file(kPageA4, content);
    ASSERT_TRUE(pdf.has_value());
    const std::string text(pdf->begin(), pdf->end());

    // The first 15 bytes are the version line and a second comment line of binary bytes.
    EXPECT_EQ(text.substr(0, 15), std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    EXPECT_TRUE(text.ends_with("%%EOF\n"));

    // Every cross-reference entry points at its object's first byte, and
    // startxref at the table.
    const auto xref = parse_cross_reference(text);
    ASSERT_TRUE(xref.has_value());
    // Seven objects; the table header and /Size say 8 because they also count the free entry for
    // object 0.
    ASSERT_EQ(xref->object_offsets.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        // Eight characters cover "N 0 obj" and its newline while N has one digit, which holds for
        // objects 1 to 7.
        EXPECT_EQ(text.compare(xref->object_offsets[i], 8, std::to_string(i + 1) + " 0 obj\n"), 0) << i + 1;
    }
    EXPECT_EQ(text.compare(xref->table_offset, 5, "xref\n"), 0);
    EXPECT_NE(text.find("xref\n0 8\n0000000000 65535 f \n"), std::string::npos);
    EXPECT_NE(text.find("trailer\n<< /Size 8 /Root 1 0 R /Info 7 0 R >>\nstartxref\n"), std::string::npos);

    EXPECT_NE(text.find("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"), std::string::npos);
    EXPECT_NE(text.find("5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                        ">>\nendobj\n"),
              std::string::npos);
    EXPECT_NE(text.find("/BaseFont /Helvetica-Bold"), std::string::npos);
    EXPECT_NE(text.find("7 0 obj\n<< /Title (Glintpost paper copy) /Creator (Glintpost) /Producer (Glintpost by "
                        "Corvane) >>\nendobj\n"),
              std::string::npos);

    // The content stream inflates back to what was written.
    auto stream = content_stream_of(*pdf);
    ASSERT_TRUE(stream.has_value());
    // The stream must inflate to the input byte for byte, with nothing added before or after.
    EXPECT_EQ(*stream, content);
}

TEST(PdfFile, MediaBoxOfEachPaperSize) {
    for (auto [size, box] : {std::pair{kPageLetter, "/MediaBox [0 0 612.00 792.00]"},
                             std::pair{kPageA4, "/MediaBox [0 0 595.28 841.89]"}}) {
        auto pdf = write_pdf_file(size, "0 g\n");
        ASSERT_TRUE(pdf.has_value());
        EXPECT_NE(std::string(pdf->begin(), pdf->end()).find(box), std::string::npos) << box;
    }
}

TEST(PdfFile, PassesAnIndependentChecker) {
    if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    auto pdf =
        write_pdf_file(kPageLetter, "BT /F2 15.0 Tf 62.22 737.31 Td (\\(x\\) \\351) Tj ET\n0 g\n1 1 5 5 re\nf\n");
    ASSERT_TRUE(pdf.has_value());
    expect_qpdf_accepts(*pdf);
}

}  // namespace
}  // namespace glint::paper
