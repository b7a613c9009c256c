// Arbitrary bytes as a picture file handed to `glint decode`: the PNG and
// JPEG readers must refuse or read it, never crash, hang or allocate
// beyond the picture cap.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "glint/media/picture_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/glint-fuzz-picture-" + std::to_string(::getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (written) (void)glint::media::read_grey_picture(path);
    return 0;
}
