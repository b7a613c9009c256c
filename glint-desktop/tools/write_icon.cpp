// Writes the window icon as the 256-pixel PNG the hicolor icon theme installs,
// so the menu shows the same picture as the window.
#include <cstdio>

#include <png.h>

#include "window/icon.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_icon OUT.png\n", stderr);
        return 2;
    }
    const auto rgba = glint::desktop::draw_icon();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = glint::desktop::kIconSize;
    image.height = glint::desktop::kIconSize;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[1], 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "write_icon: %s\n", image.message);
        return 1;
    }
    return 0;
}
