// The recent list's cost to the window, without a GPU:
//   home      CPU time to build one Home frame (state update, layout, draw
//             lists) with 40 items that all have thumbnails (decoded and
//             marked uploaded before measuring; the GPU upload itself is not
//             part of a frame).
//   record    the longest window frame while a 1 GiB received folder is
//             recorded (checked, unpacked, listed) by its job.
// `recent_bench --fill DIR` only fills DIR as a configuration folder with 40
// items, for screenshots.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <unistd.h>

#include "glint/app/recent_store.hpp"
#include "glint/media/picture_files.hpp"
#include "glint/pack/pack.hpp"
#include "state/app_state.hpp"
#include "state/jobs.hpp"
#include "state/recent_pictures.hpp"
#include "view/app_view.hpp"
#include "view/theme.hpp"

using namespace glint;
using namespace glint::desktop;
using Clock = std::chrono::steady_clock;

namespace {

// A colourful picture so that thumbnails look like something.
RgbaImage picture(int seed) {
    // Each pixel's channels come from its position plus the seed, so different seeds give
    // different pictures, and alpha is always opaque. Pixels are row-major at 4 bytes each, so
    // pixel (2, 1) starts at byte (1 * 480 + 2) * 4 = 1928.
    RgbaImage image{480, 320, Bytes(480 * 320 * 4)};
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.rgba.data() + (std::size_t{y} * image.width + x) * 4;
            p[0] = static_cast<std::uint8_t>((x + seed * 37) % 256);
            p[1] = static_cast<std::uint8_t>((y * 2 + seed * 91) % 256);
            p[2] = static_cast<std::uint8_t>((x + y + seed * 53) % 256);
            p[3] = 255;
        }
    }
    return image;
}

// The files' contents are laid back to back in one payload, and each entry holds its path, its
// size and the offset where its bytes start. The offset is read before the insert, so contents of
// 10 and 5 bytes get offsets 0 and 10.
Bytes files_pack(const std::string& name, const std::vector<std::pair<std::string, Bytes>>& files) {
    std::vector<pack::PackEntry> entries;
    Bytes payload;
    for (const auto& [path, content] : files) {
        entries.push_back({path, content.size(), payload.size()});
        payload.insert(payload.end(), content.begin(), content.end());
    }
    // Exactly one file makes a File pack; any other count, including none, makes a Tree.
    const auto kind = files.size() == 1 ? pack::PayloadKind::File : pack::PayloadKind::Tree;
    return pack::build_pack(kind, name, std::move(entries), payload)->bytes;
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Records `count` items into the recent store in `config`, with made-up timestamps, and alternates
// direction, method and kind so that the list shows a mix.
void fill(const std::filesystem::path& config, int count) {
    app::RecentStoreHooks hooks = app::default_recent_hooks();
    hooks.make_thumbnail = thumbnail_png;
    // The store's clock starts 3 * 86400 before the real now(). Item n is stamped start + n *
    // 5000, so item 39 lands at 195000 past the start, which is still before the real now() at
    // 259200.
    const std::uint64_t start = hooks.now() - 3ull * 86400;
    int step = 0;
    // The lambda captures `step` by reference, so the loop below advances the store's clock for
    // each item. The lambda only lives as long as the local store.
    hooks.now = [&] { return start + static_cast<std::uint64_t>(step) * 5000; };
    app::RecentStore store(config, hooks);
    const app::TransferMethod methods[] = {app::TransferMethod::Codes, app::TransferMethod::WiFi,
                                           app::TransferMethod::Paper};
    // step % 3 picks the method and sets `sent` when it is 1, and step % 5 picks the kind (4 text,
    // 2 a three-file trip, otherwise one PNG). Step 7 gives a sent Wi-Fi trip; step 3 gives a
    // received Codes photo whose last flag is true.
    for (step = 0; step < count; ++step) {
        const bool sent = step % 3 == 1;
        const app::TransferMethod method = methods[step % 3];
        Bytes pack;
        std::string title;
        if (step % 5 == 4) {
            title = "Text";
            pack = pack::pack_text(
                       pack::PayloadKind::Text,
                       text_bytes(fmt::format("Shopping list {}:\nmilk, bread, apples\nand the blue paint", step)))
                       ->bytes;
        } else if (step % 5 == 2) {
            title = fmt::format("Trip {} photos", step);
            pack = files_pack(title, {{"day1/beach.png", *media::rgba_png_of(picture(step))},
                                      {"day2/hills.png", *media::rgba_png_of(picture(step + 7))},
                                      {"notes.md", text_bytes("# Trip\nWe walked along the coast.")}});
        } else {
            title = fmt::format("photo-{:02}.png", step);
            pack = files_pack(title, {{title, *media::rgba_png_of(picture(step))}});
        }
        // A failed add is printed, and filling goes on with the next item.
        if (auto added = store.add(pack, {sent, method, title, step % 7 == 3}); !added)
            std::fprintf(stderr, "recording failed: %s\n", added.error().message().c_str());
    }
}

// Fixes the display size and a 60 Hz delta so that every measured frame gets the same input. It
// must run before ImGui::NewFrame.
void new_frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1180, 760);
    io.DeltaTime = 1.0f / 60.0f;
}

void measure_home(const std::filesystem::path& config, int frames) {
    fill(config, 40);
    SystemServices services;
    services.environment = app::process_environment();
    Jobs jobs = standard_jobs(config);
    // Job work runs inline on this thread, so its events are already queued when drain_events
    // runs.
    jobs.spawn = [](const std::function<void()>& work) { work(); };
    AppState state(std::move(services), std::move(jobs), {});
    // Decode every thumbnail once and take it as uploaded, as the window would.
    for (const RecentItem& item : state.recent().items()) (void)state.recent().thumbnail(item);
    // Applies the events that the inline jobs queued while the thumbnails were decoded.
    state.drain_events();
    std::vector<std::string> names;
    // The names are copied out first and marked in a second loop, so marking never happens while
    // the to_upload result is being iterated.
    for (const auto& [name, image] : state.recent().to_upload()) names.push_back(name);
    for (const std::string& name : names) state.recent().uploaded(name, true);
    int with_thumbnail = 0;
    // Counts the items whose thumbnail is now available; the output shows it next to the item
    // count.
    for (const RecentItem& item : state.recent().items()) with_thumbnail += state.recent().thumbnail(item) ? 1 : 0;

    std::vector<double> micros;
    for (int i = 0; i < frames; ++i) {
        new_frame();
        // The timing covers NewFrame through Render, which means state update, layout and draw
        // lists, with nothing sent to a GPU.
        const auto start = Clock::now();
        ImGui::NewFrame();
        state.begin_frame({});
        draw_app(state);
        ImGui::Render();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // Sorting allows index percentiles. With 2000 frames, the median is micros[1000], p95 is
    // micros[1900] and the maximum is the last value. main keeps `frames` at 1 or more, so the
    // mean never divides by zero.
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros) sum += m;
    std::printf(
        "home: %zu items, %d with thumbnails, frames %d  mean %.1f us  median %.1f us  p95 %.1f us  max %.1f us\n",
        state.recent().items().size(), with_thumbnail, frames, sum / frames, micros[micros.size() / 2],
        micros[micros.size() * 95 / 100], micros.back());
}

void measure_record(const std::filesystem::path& config) {
    // Eight files of 128 MiB; compressible, so the pack itself stays small.
    std::vector<std::pair<std::string, Bytes>> files;
    for (int i = 0; i < 8; ++i) {
        // Each part is 128u << 20 = 134217728 bytes. Only every 4096th byte is set, to i + j /
        // 4096 truncated to 8 bits, and the rest stay zero.
        Bytes content(128u << 20);
        for (std::size_t j = 0; j < content.size(); j += 4096) content[j] = static_cast<std::uint8_t>(i + j / 4096);
        files.emplace_back(fmt::format("big/part-{}.bin", i), std::move(content));
    }
    const Bytes pack = files_pack("Big folder", files);

    SystemServices services;
    services.environment = app::process_environment();
    // Here the jobs keep their standard spawn rather than running inline, so recording runs beside
    // the measured frames.
    AppState state(std::move(services), standard_jobs(config), {});
    double longest = 0;
    int frames = 0;
    const auto begin = Clock::now();
    // The first pass always runs and hands the pack over inside the first timed frame, so that
    // cost counts toward `longest`. Later passes go on while the received view reports recording.
    for (bool first = true; first || state.recent().received_view()->recording; first = false) {
        new_frame();
        const auto start = Clock::now();
        ImGui::NewFrame();
        if (first) state.finish_received(pack, app::TransferMethod::WiFi);
        state.begin_frame({});
        draw_app(state);
        ImGui::Render();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ++frames;
        // The 15 ms sleep paces the frames, leaving the recording job time to run between them.
        usleep(15000);
        // Stops when there is no received view, before the loop condition would dereference it.
        if (!state.recent().received_view()) break;
    }
    const double total = std::chrono::duration<double>(Clock::now() - begin).count();
    // The folder counts as kept only when the view exists and lists eight kept files, one for each
    // part.
    const bool kept = state.recent().received_view() && state.recent().received_view()->item.kept_files.size() == 8;
    std::printf("record 1 GiB folder: kept %s in %.1f s over %d frames; longest window frame %.2f ms\n",
                kept ? "yes" : "NO", total, frames, longest);
}

}  // namespace

int main(int argc, char** argv) {
    // Fill mode only writes the configuration folder and exits, without creating an ImGui context.
    if (argc == 3 && std::strcmp(argv[1], "--fill") == 0) {
        fill(argv[2], 40);
        return 0;
    }
    // A non-numeric argument gives 0 from atoi, which becomes 1 frame. With no argument the count
    // is 2000.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    // The process id keeps concurrent runs apart. Both measurements use subfolders here, and the
    // whole folder is removed at the end.
    const auto base = std::filesystem::temp_directory_path() / ("glint-recent-bench-" + std::to_string(::getpid()));

    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    apply_theme();
    load_fonts();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Building the font atlas lets text be laid out without a GPU. The pixels themselves are not
    // used.
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    measure_home(base / "home", frames);
    measure_record(base / "record");

    ImGui::DestroyContext();
    std::filesystem::remove_all(base);
    return 0;
}
