/*
 * Encodes one-channel camera frames as JPEG in memory with libjpeg and decodes them back, so tests
 * can see what compression does to a frame. grey_jpeg can build one of three layouts: a hand-made
 * scan list that sends every coefficient one bit at a time, libjpeg's simple progression, or, for
 * any other value, the sequential scan from jpeg_set_defaults. through_jpeg encodes with the scans
 * argument left at its default and decodes the result to grey.
 */
#include "support/jpeg_writer.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace glint::testing {

Bytes grey_jpeg(const qr::CameraFrame& image, int quality, JpegScans scans) {
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the buffer and sets size as compression runs; the buffer is released
    // with std::free below.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(image.width);
    c.image_height = static_cast<JDIMENSION>(image.height);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    // TRUE limits the quantisation tables to baseline-compatible values.
    jpeg_set_quality(&c, quality, TRUE);
    std::vector<jpeg_scan_info> scan_list;
    if (scans == JpegScans::every_bit) {
        // DC first at 8 dropped bits, then refined bit by bit; every AC
        // coefficient first at 8 dropped bits, then refined bit by bit.
        scan_list.push_back({1, {0}, 0, 0, 0, 8});
        // Each refinement scan lowers the number of dropped bits by one, from 8 to 7 down to 1 to
        // 0.
        for (int bit = 8; bit > 0; --bit) scan_list.push_back({1, {0}, 0, 0, bit, bit - 1});
        for (int k = 1; k < 64; ++k) {
            scan_list.push_back({1, {0}, k, k, 0, 8});
            for (int bit = 8; bit > 0; --bit) scan_list.push_back({1, {0}, k, k, bit, bit - 1});
        }
        // libjpeg keeps this pointer, so scan_list must live until compression finishes. There are
        // 1 + 8 + 63 × 9 = 576 scans in all.
        c.scan_info = scan_list.data();
        c.num_scans = static_cast<int>(scan_list.size());
    } else if (scans == JpegScans::progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // libjpeg takes non-const rows but only reads them. Each row starts next_scanline × width
        // bytes into the pixels.
        JSAMPROW row = const_cast<std::uint8_t*>(image.pixels.data()) + std::size_t{c.next_scanline} * c.image_width;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The bytes are copied out before the libjpeg buffer is freed.
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

qr::CameraFrame through_jpeg(const qr::CameraFrame& image, int quality) {
    const Bytes jpeg = grey_jpeg(image, quality);
    jpeg_decompress_struct d{};
    jpeg_error_mgr error{};
    d.err = jpeg_std_error(&error);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    // Asks for grey output whatever colour space the stream declares.
    d.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&d);
    qr::CameraFrame decoded;
    decoded.width = static_cast<int>(d.output_width);
    decoded.height = static_cast<int>(d.output_height);
    // Sized before reading, since each scanline is written directly into the buffer.
    decoded.pixels.resize(std::size_t{d.output_width} * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = decoded.pixels.data() + std::size_t{d.output_scanline} * d.output_width;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return decoded;
}

}  // namespace glint::testing
