#pragma once

// What one plain whole-picture read gets from a camera picture, as a user
// with an ordinary reader would try it: one zxing-cpp call with its default
// settings (QR codes only) and one zbar call. The peers the code finder is
// measured against.

#include <algorithm>
#include <vector>

#include <ZXing/ReadBarcode.h>

#include "glint/base/bytes.hpp"
#include "glint/qr/camera_frame.hpp"
#include "qr/code_readers.hpp"

namespace glint::bench {

inline std::vector<Bytes> zxing_plain(const qr::GreyImage& image) {
    std::vector<Bytes> payloads;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid() && !result.bytes().empty())
            payloads.emplace_back(result.bytes().begin(), result.bytes().end());
    }
    return payloads;
}

struct PlainReads {
    std::vector<Bytes> zxing;
    std::vector<Bytes> zbar;
    std::vector<Bytes> either;  // sorted, without duplicates
};

inline PlainReads plain_reads(const qr::GreyImage& image) {
    PlainReads reads{zxing_plain(image), qr::read_codes_secondary(image), {}};
    reads.either = reads.zxing;
    reads.either.insert(reads.either.end(), reads.zbar.begin(), reads.zbar.end());
    std::ranges::sort(reads.either);
    reads.either.erase(std::ranges::unique(reads.either).begin(), reads.either.end());
    return reads;
}

}  // namespace glint::bench
