// The reader of packs in files against the reader of packs in memory. The
// input is written to a memory file and read both ways: the two must agree,
// refusing with the same message or giving the same manifest and payload.
// Then it is unpacked from the file and from memory into a fresh temporary
// folder each; the outcomes must agree too, and nothing may appear beside
// the two destinations.
#include <stdlib.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "glint/base/descriptor.hpp"
#include "glint/base/posix_io.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/pack/manifest_json.hpp"
#include "glint/pack/pack.hpp"
#include "glint/pack/pack_file.hpp"
#include "glint/pack/unpack.hpp"

namespace {

using namespace glint;
namespace fs = std::filesystem;

// Larger payloads are left out: a few bytes of zstd frame can stand for
// gigabytes, which would cost the run its time and the disk its room.
constexpr std::uint64_t kPayloadCap = 16u << 20;

// The one way the readers may differ: the file reader's decoder keeps its
// window within 128 MiB so that its memory does not follow the sender's choice.
bool window_refused(const CoreError& error) {
    return error.message() == "zstd: Frame requires too much memory for decoding";
}

std::string message_of(const Result<void>& outcome, const fs::path& destination) {
    if (outcome) return {};
    std::string message = outcome.error().message();
    const std::string shown = destination.string();
    for (std::size_t at = message.find(shown); at != std::string::npos; at = message.find(shown))
        message.replace(at, shown.size(), "DEST");
    return message;
}

void compare_unpacking(const SpoolFile& file, const pack::PackContents& contents) {
    std::string pattern = (fs::temp_directory_path() / "glint-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    const fs::path root = pattern;
    const auto from_file = pack::unpack_file_to_dir(file, root / "file");
    const Result<void> file_outcome = from_file ? Result<void>{} : Result<void>(fail(from_file.error()));
    const auto from_memory = pack::unpack_contents(contents, root / "memory");
    if (message_of(file_outcome, root / "file") != message_of(from_memory, root / "memory")) __builtin_trap();
    for (const auto& item : fs::directory_iterator(root)) {
        const fs::path name = item.path().filename();
        // The file reader decompresses into a spool file without a name.
        if (name != "file" && name != "memory") __builtin_trap();
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    Descriptor fd(::memfd_create("glint-fuzz-pack", MFD_CLOEXEC));
    if (!fd.valid() || !write_all(fd.get(), bytes)) return 0;
    auto file = SpoolFile::adopt(std::move(fd));
    if (!file) return 0;

    auto opened = pack::open_pack_file(*file);
    if (opened && opened->manifest.uncompressed_len > kPayloadCap) return 0;
    auto in_memory = pack::read_pack(bytes, kPayloadCap);
    auto from_file = pack::check_pack_file(*file);

    if (!from_file && window_refused(from_file.error())) return 0;
    if (in_memory.has_value() != from_file.has_value()) __builtin_trap();
    if (!in_memory) {
        if (in_memory.error().message() != from_file.error().message()) __builtin_trap();
        return 0;
    }
    if (pack::manifest_to_json(in_memory->manifest) != pack::manifest_to_json(*from_file)) __builtin_trap();
    auto payload = pack::read_payload(*opened, kPayloadCap);
    if (!payload || *payload != in_memory->payload) __builtin_trap();

    compare_unpacking(*file, *in_memory);
    return 0;
}
