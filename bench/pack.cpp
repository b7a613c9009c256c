// build_pack and read_pack throughput at 1 MiB, 64 MiB and 1 GiB, for random
// (stored as is) and text (compressed) payloads, next to BLAKE3 over the
// same bytes. The 1 GiB cases run only when asked: `bench_pack 1GiB`.
#include <cstdio>
#include <optional>

#include "glint/base/hash.hpp"
#include "glint/pack/pack.hpp"
#include "throughput.hpp"

namespace {

using namespace glint;

// Each size gives a label that ends the case names, a byte count, and `large`, which keeps its
// cases out of a run without arguments (only 1GiB sets it).
struct Size {
    std::string label;
    std::size_t bytes;
    bool large;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Size> sizes = {{"1MiB", 1u << 20, false}, {"64MiB", 64u << 20, false}, {"1GiB", 1u << 30, true}};
    std::vector<bench::Case> cases;
    // Shared between a size's cases; freed by its last case.
    Bytes payload;
    // Made by read_pack's setup, read by its timed run and reset by its teardown.
    std::optional<pack::BuiltPack> built;
    // Takes every BLAKE3 digest, so the hashing has a result that is used.
    Digest sink{};
    bool ok = true;

    for (const Size& size : sizes) {
        for (const bool text : {false, true}) {
            const std::string suffix = std::string(text ? " text " : " random ") + size.label;
            // The 1 GiB cases run only once; smaller ones run three times and run_cases keeps the
            // best.
            const int runs = size.large ? 1 : 3;
            // Captures size and text by value, so each case's stored lambda keeps its own group's
            // values after the loop moves on; only payload is shared.
            const auto make_payload = [&payload, size, text] {
                payload = text ? bench::text_bytes(size.bytes) : bench::random_bytes(size.bytes);
            };
            const auto make_pack = [&, make_payload, size] {
                // Reuses bytes that an earlier case of the same group already made; read_pack's
                // teardown empties payload, so the next group always makes new bytes.
                if (payload.size() != size.bytes) make_payload();
                auto b = pack::pack_single(pack::PayloadKind::File, "data", "data.bin", payload);
                // ok stays false once any build fails; main then returns 1.
                ok = ok && b.has_value();
                if (b) built = std::move(*b);
            };
            // Cases go in as blake3, build_pack, read_pack for each size and kind; the ratio loop
            // below reads them in steps of three in this order.
            cases.push_back({.name = "blake3" + suffix,
                             .bytes = size.bytes,
                             .large = size.large,
                             .runs = runs,
                             .setup = make_payload,
                             .run = [&] { sink = blake3(payload); }});
            cases.push_back({.name = "build_pack" + suffix,
                             .bytes = size.bytes,
                             .large = size.large,
                             .runs = runs,
                             .setup =
                                 [&, make_payload, size] {
                                     if (payload.size() != size.bytes) make_payload();
                                 },
                             .run =
                                 [&] {
                                     // Only success is recorded; the built pack is dropped, so
                                     // each run does the whole build.
                                     auto b = pack::pack_single(pack::PayloadKind::File, "data", "data.bin", payload);
                                     ok = ok && b.has_value();
                                 }});
            cases.push_back({.name = "read_pack" + suffix,
                             .bytes = size.bytes,
                             .large = size.large,
                             .runs = runs,
                             .setup = make_pack,
                             .run =
                                 [&] {
                                     // If setup failed to build a pack, the run fails on purpose,
                                     // so ok turns false.
                                     auto r = built ? pack::read_pack(built->bytes) : fail(CoreError::io("no pack"));
                                     ok = ok && r.has_value();
                                 },
                             .teardown =
                                 [&] {
                                     // Prints how the pack was stored, then frees pack and payload
                                     // before the next group.
                                     if (built)
                                         std::printf("    (pack stored as %s, %llu bytes)\n",
                                                     std::string(pack::codec_name(built->manifest.codec)).c_str(),
                                                     static_cast<unsigned long long>(built->bytes.size()));
                                     built.reset();
                                     payload = {};
                                 }});
        }
    }
    const std::vector<double> best = bench::run_cases(cases, argc, argv);
    // Against BLAKE3 over the same bytes: the targets ask for at least half its speed.
    for (std::size_t i = 0; i + 2 < cases.size(); i += 3) {
        // A 0 means that case was not selected, so no ratio can be formed.
        if (best[i] == 0 || best[i + 1] == 0 || best[i + 2] == 0) continue;
        // substr(7) drops "blake3 " to leave the group's name; best holds times, so blake3 0.02 s
        // and build 0.04 s print 0.50 x.
        std::printf("%-30s build_pack %.2f x blake3, read_pack %.2f x blake3\n", cases[i].name.substr(7).c_str(),
                    best[i] / best[i + 1], best[i] / best[i + 2]);
    }
    if (!ok) std::printf("a pack failed to build or read\n");
    volatile std::uint8_t keep = sink[0];  // keeps the hashing from being optimised away
    (void)keep;
    return ok ? 0 : 1;
}
