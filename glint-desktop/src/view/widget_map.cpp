/*
 * Keeps one optional map for the whole process, empty until enable sets a file. While it is set,
 * note appends a tab-separated line for each visible named item, and end_frame rewrites the file
 * only when the frame's lines differ from those last written, then starts the next frame empty.
 */
#include "view/widget_map.hpp"

#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "glint/app/file_writes.hpp"

namespace glint::desktop::widget_map {

namespace {

struct Map {
    std::filesystem::path file;
    std::string frame;  // this frame's lines so far
    std::string written;  // what the file holds
};

// A function-local static, created on first use and empty until enable.
std::optional<Map>& map() {
    static std::optional<Map> instance;
    return instance;
}

}  // namespace

void enable(std::filesystem::path file) { map() = Map{std::move(file), {}, {}}; }

void note(std::string_view name) {
    auto& m = map();
    if (!m || !ImGui::IsItemVisible()) return;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    m->frame += fmt::format("{}\t{}\t{}\t{}\t{}\n", name, std::lround(min.x), std::lround(min.y),
                            std::lround(max.x - min.x), std::lround(max.y - min.y));
}

void end_frame() {
    auto& m = map();
    if (!m) return;
    // The comparison keeps a still screen from rewriting the file every frame.
    if (m->frame != m->written) {
        // A failed write is tried again after the next frame.
        if (app::replace_file(m->file, as_bytes(m->frame))) {
            m->written = m->frame;
        }
    }
    // Cleared whether or not the write succeeded, so each frame starts a fresh list.
    m->frame.clear();
}

}  // namespace glint::desktop::widget_map
