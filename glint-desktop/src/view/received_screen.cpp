#include <algorithm>
#include <cfloat>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "glint/app/received_title.hpp"

#include "glint/app/recent_store.hpp"
#include "state/recent_texts.hpp"
#include "state/text_format.hpp"
#include "view/recent_textures.hpp"
#include "view/screens.hpp"
#include "view/theme.hpp"
#include "view/widgets.hpp"
#include "window/texture_store.hpp"

namespace glint::desktop {

namespace {

constexpr ImU32 kFreshGreen = palette::rgb(94, 224, 160);
constexpr ImU32 kWarning = palette::rgb(240, 180, 90);
constexpr float kButtonGap = 10.0f;

enum class Action { None, Remove, Resend, Reveal, Open, Save, Copy };

struct Button {
    const char* label;
    Action action;
    float width;
    bool primary;
    bool enabled;
};

// The action buttons, listed right to left as they stand.
std::vector<Button> buttons_for(const ReceivedView& view, bool saving) {
    const RecentItem& item = view.item;
    std::vector<Button> buttons;
    auto secondary = [&](const char* label, Action action) {
        buttons.push_back({label, action, secondary_button_width(label), false, !view.recording});
    };
    if (!view.just_received) secondary("Remove", Action::Remove);
    if (item.is_text() || item.has_kept_copy()) secondary("Send again", Action::Resend);
    if (item.has_kept_copy()) {
        secondary("Show in folder", Action::Reveal);
        secondary("Open", Action::Open);
        buttons.push_back({saving ? "Saving…" : "Save…", Action::Save, 140.0f, true, !saving});
    } else if (item.is_text()) {
        buttons.push_back({"Copy", Action::Copy, 120.0f, true, view.text.has_value()});
    }
    return buttons;
}

// A line of text clipped to the header's left part.
void header_line(std::string_view line, float size, ImU32 colour, float width, Weight weight = Weight::Regular) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImFont* f = font(size, weight);
    const ImVec4 clip(at.x, at.y, at.x + width, at.y + f->FontSize + 4);
    draw->AddText(f, size, at, colour, line.data(), line.data() + line.size(), 0.0f, &clip);
    ImGui::Dummy(ImVec2(width, f->FontSize));
}

Action draw_header(const ReceivedView& view, bool saving, float width) {
    const RecentItem& item = view.item;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    Action chosen = Action::None;

    float right = top.x + width;
    for (const Button& button : buttons_for(view, saving)) {
        right -= button.width;
        ImGui::SetCursorScreenPos(ImVec2(right, top.y + (button.primary ? 4.0f : 8.0f)));
        const bool clicked = button.primary ? primary_button(button.label, button.width, nullptr, button.enabled)
                                            : secondary_button(button.label, false, button.enabled);
        if (clicked) chosen = button.action;
        right -= kButtonGap;
    }

    ImGui::SetCursorScreenPos(top);
    const float left_width = std::max(120.0f, right - top.x - 8.0f);
    if (view.just_received) {
        header_line("Received", 13, kFreshGreen, left_width, Weight::Bold);
    } else {
        header_line(item.sent ? "Sent" : "Received", 13, palette::kWeakText, left_width, Weight::Bold);
    }
    header_line(item.title, 24, palette::kText, left_width, Weight::Bold);
    if (view.recording) {
        header_line(item.file_count > 1 ? fmt::format("{} files  ·  keeping a copy…", item.file_count)
                                        : std::string("Keeping a copy…"),
                    14, palette::kWeakText, left_width);
    } else {
        const std::string age = recent_age(item.created_unix(), static_cast<std::int64_t>(std::time(nullptr)));
        header_line(received_details(item, age), 14, palette::kWeakText, left_width);
        header_line(fmt::format("Fingerprint  {}", short_fingerprint(item.hash)), 13, palette::kWeakText, left_width);
    }
    ImGui::SetCursorScreenPos(ImVec2(top.x, std::max(ImGui::GetCursorScreenPos().y, top.y + 64.0f)));
    return chosen;
}

// What the item's kept copy says beyond the Part's lines: the real name of a
// single file, files that could not be kept, a copy too large to stay.
void draw_kept_notes(const RecentItem& item) {
    if (item.has_kept_copy() && item.kept_files.size() == 1)
        wrapped_text(fmt::format("Kept as  {}", item.kept_files.front().filename().string()), 13, palette::kWeakText);
    if (item.renamed) wrapped_text(app::kRenamedOnReceiptNote, 13, palette::kWeakText);
    if (item.missing_count > 0) {
        std::string names;
        for (const std::string& name : item.missing) names += (names.empty() ? "" : ", ") + name;
        if (item.missing_count > item.missing.size())
            names += fmt::format(" and {} more", item.missing_count - item.missing.size());
        wrapped_text(fmt::format("{} of {} files could not be kept: {}", item.missing_count, item.file_count, names),
                     13, kWarning);
        if (!item.kept_payload.empty())
            wrapped_text("What was received is kept here whole until you remove this item.", 13, kWarning);
    }
    if (RecentState::too_large_to_keep(item)) {
        wrapped_text(
            fmt::format("This copy is over {}, so it is kept only until the next transfer. Save it to keep it.",
                        format_size(glint::app::kMaxKeptBytes)),
            13, kWarning);
    }
}

void draw_preview(const ReceivedView& view, RecentState& recent, float width) {
    const RecentItem& item = view.item;
    const float height = std::max(ImGui::GetContentRegionAvail().y - 8.0f, 160.0f);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + height);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, palette::kWindow, 18.0f);
    constexpr float kMargin = 14.0f;

    ImGui::SetCursorScreenPos(ImVec2(min.x + kMargin, min.y + kMargin));
    ImGui::BeginChild("##preview", ImVec2(width - 2 * kMargin, height - 2 * kMargin), false,
                      ImGuiWindowFlags_NoBackground);
    if (item.protected_item) text("This was sent with a password.", 13, palette::kWeakText);
    if (view.recording) {
        text("Keeping a copy…", 15, palette::kWeakText);
    } else if (item.is_text()) {
        ImGui::PushTextWrapPos(0.0f);
        text(view.text ? std::string_view(*view.text) : item.snippet_text(), 15, palette::kText);
        ImGui::PopTextWrapPos();
    } else if (!item.has_kept_copy()) {
        ImGui::PushTextWrapPos(0.0f);
        text("The file is no longer kept here. Only the details remain.", 15, palette::kWeakText);
        ImGui::PopTextWrapPos();
    } else if (view.has_preview_image) {
        const PictureSize size = recent.picture_size("rev-img");
        const ImVec2 area = ImGui::GetContentRegionAvail();
        if (size.width > 0 && size.height > 0 && area.x > 0 && area.y > 0) {
            const float scale =
                std::min({area.x / static_cast<float>(size.width), area.y / static_cast<float>(size.height), 1.0f});
            const float w = static_cast<float>(size.width) * scale, h = static_cast<float>(size.height) * scale;
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const ImVec2 from(at.x + (area.x - w) * 0.5f, at.y + (area.y - h) * 0.5f);
            draw_named_texture(ImGui::GetWindowDrawList(), "rev-img", from, ImVec2(from.x + w, from.y + h));
        }
    } else {
        // Files without a picture: their names.
        const std::size_t shown = std::min<std::size_t>(item.kept_files.size(), 200);
        for (std::size_t i = 0; i < shown; ++i) {
            std::error_code error;
            const std::string name = std::filesystem::relative(item.kept_files[i], item.files_folder, error).string();
            text(error ? item.kept_files[i].filename().string() : name, 14, palette::kText);
        }
        if (item.kept_files.size() > shown)
            text(fmt::format("and {} more", item.kept_files.size() - shown), 13, palette::kWeakText);
    }
    ImGui::EndChild();
    ImGui::SetCursorScreenPos(ImVec2(min.x, max.y));
    ImGui::Dummy(ImVec2(width, 0));
}

}  // namespace

void draw_received_screen(AppState& state) {
    RecentState& recent = state.recent();
    upload_recent_pictures(recent);
    if (!recent.received_view()) return;
    CentredColumn column;
    space(12);
    // The item is copied: an action may close the view it lives in.
    const ReceivedView view = *recent.received_view();
    const RecentItem& item = view.item;
    const Action action = draw_header(view, recent.saving(), column.width());
    if (view.just_received) text("The fingerprint must match the one on the sender's screen.", 13, palette::kWeakText);
    if (item.saved_to) text(fmt::format("Saved to {}", *item.saved_to), 13, kFreshGreen);
    draw_kept_notes(item);
    space(8);
    draw_preview(view, recent, column.width());

    switch (action) {
        case Action::None: break;
        case Action::Remove: state.remove_recent(item.id); break;
        case Action::Resend: state.resend_recent(item); break;
        case Action::Reveal: recent.reveal(item); break;
        case Action::Open: recent.open(item); break;
        case Action::Save: recent.start_save(item); break;
        case Action::Copy: recent.copy_text(); break;
    }
}

}  // namespace glint::desktop
