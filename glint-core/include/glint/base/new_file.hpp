#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"

namespace glint {

struct NewFileOptions {
    mode_t mode = 0666;  // before the umask
    bool durable = false;  // flushed to disk before it is closed
};

// Creates `path`, which must not exist yet (nothing there is ever replaced,
// a link included), and lets `fill` write into its descriptor. When filling,
// flushing or closing fails, the file is removed again: no partial file is
// left behind under a name the user may open.
Result<void> write_into_new_file(const std::filesystem::path& path, const std::function<Result<void>(int)>& fill,
                                 NewFileOptions options = {});

// The bytes as a new file, the same way.
Result<void> write_new_file(const std::filesystem::path& path, ByteView bytes);

}  // namespace glint
