// BLAKE3 throughput over 256 MiB, the yardstick for reading and building packs.
#include "glint/base/hash.hpp"
#include "throughput.hpp"

int main(int argc, char** argv) {
    using namespace glint;
    constexpr std::size_t kSize = 256u << 20;
    Bytes data;
    Digest sink{};
    std::vector<bench::Case> cases = {{
        .name = "blake3 256MiB",
        .bytes = kSize,
        .runs = 5,
        .setup = [&] { data = bench::random_bytes(kSize); },
        .run = [&] { sink = blake3(data); },
        .teardown = [&] { data = {}; },
    }};
    bench::run_cases(cases, argc, argv);
    volatile std::uint8_t keep = sink[0];  // keeps the hashing from being optimised away
    (void)keep;
    return 0;
}
