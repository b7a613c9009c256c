/*
 * Draws the page for one received or sent item held in the recent state: a header with the item's
 * kind, title and details beside a right-aligned row of action buttons, then notes about its kept
 * copy and about earlier copies it pushes out, then a preview box sized to its content. Each
 * helper reads a copy of the ReceivedView taken at the start of the frame. The header reports
 * which button was clicked instead of acting on it. The chosen action, or the main button's action
 * when Enter belongs to the page, runs only after the whole page is drawn.
 */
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
#include "view/keyboard_focus.hpp"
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

// Primary buttons have a fixed width and secondary ones are measured from their label; enabled is
// passed to the widget and also decides whether Enter may run a primary button's action.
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
    // Every secondary button is disabled while a copy is still being recorded; a just-received
    // item gets no Remove.
    auto secondary = [&](const char* label, Action action) {
        buttons.push_back({label, action, secondary_button_width(label), false, !view.recording});
    };
    if (!view.just_received) secondary("Remove", Action::Remove);
    if (item.is_text() || item.has_kept_copy()) secondary("Send again", Action::Resend);
    // A kept copy gets the file actions with Save… as primary, and a text without one gets Copy,
    // enabled only when view.text holds a value. An item that is neither gets no primary button,
    // so Enter does nothing on its page.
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
    // The clip rectangle is width wide and 4 px taller than the font, so a line too long for the
    // space left of the buttons is cut off instead of running under them.
    const ImVec4 clip(at.x, at.y, at.x + width, at.y + f->FontSize + 4);
    draw->AddText(f, size, at, colour, line.data(), line.data() + line.size(), 0.0f, &clip);
    // Draw-list text takes no layout space; this reserves it, so the next line starts below this
    // one.
    ImGui::Dummy(ImVec2(width, f->FontSize));
}

// What Enter does on the page: the main button's action while it is enabled.
Action main_action(const ReceivedView& view, bool saving) {
    // Rebuilds the same list the header draws, so Enter and the visible main button stay in step;
    // buttons_for yields at most one primary button.
    for (const Button& button : buttons_for(view, saving)) {
        if (button.primary && button.enabled) return button.action;
    }
    return Action::None;
}

Action draw_header(const ReceivedView& view, bool saving, float width) {
    const RecentItem& item = view.item;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    Action chosen = Action::None;

    // Buttons are placed from the right edge leftwards, each followed by a 10 px gap, so the first
    // one listed ends up rightmost; after the loop, right is the leftmost button's left edge minus
    // one gap.
    float right = top.x + width;
    for (const Button& button : buttons_for(view, saving)) {
        right -= button.width;
        // Primary buttons sit 4 px below the top, secondary ones 8 px.
        ImGui::SetCursorScreenPos(ImVec2(right, top.y + (button.primary ? 4.0f : 8.0f)));
        const bool clicked = button.primary ? primary_button(button.label, button.width, nullptr, button.enabled)
                                            : secondary_button(button.label, false, button.enabled);
        if (clicked) chosen = button.action;
        right -= kButtonGap;
    }

    // The buttons moved the cursor, so it goes back to the top-left for the text column.
    ImGui::SetCursorScreenPos(top);
    // Example: a 640 px column with Save… (140) and two 100 px secondary buttons leaves right at
    // top.x + 640 − 140 − 10 − 100 − 10 − 100 − 10 = top.x + 270, so the text gets 262 px; it
    // never gets less than 120.
    const float left_width = std::max(120.0f, right - top.x - 8.0f);
    // A fresh arrival is labelled in green; otherwise the label says whether the item was sent or
    // received, in the weak colour.
    if (view.just_received) {
        header_line("Received", 13, kFreshGreen, left_width, Weight::Bold);
    } else {
        header_line(item.sent ? "Sent" : "Received", 13, palette::kWeakText, left_width, Weight::Bold);
    }
    header_line(item.title, 24, palette::kText, left_width, Weight::Bold);
    // While the copy is still being recorded, a progress line stands in for the age and
    // fingerprint lines, with the file count when there is more than one file.
    if (view.recording) {
        header_line(item.file_count > 1 ? fmt::format("{} files  ·  keeping a copy…", item.file_count)
                                        : std::string("Keeping a copy…"),
                    14, palette::kWeakText, left_width);
    } else {
        // The age is computed against the wall clock on each frame, so it changes while the page
        // stays open.
        const std::string age = recent_age(item.created_unix(), static_cast<std::int64_t>(std::time(nullptr)));
        header_line(received_details(item, age), 14, palette::kWeakText, left_width);
        header_line(fmt::format("Fingerprint  {}", short_fingerprint(item.hash)), 13, palette::kWeakText, left_width);
    }
    // The cursor continues below whichever is lower, the text just drawn or 64 px under the top,
    // because the reset to top above means the buttons' height is not otherwise counted.
    ImGui::SetCursorScreenPos(ImVec2(top.x, std::max(ImGui::GetCursorScreenPos().y, top.y + 64.0f)));
    return chosen;
}

// What the item's kept copy says beyond the Part's lines: the real name of a
// single file, files that could not be kept, a copy too large to stay.
void draw_kept_notes(const RecentItem& item) {
    // Only a single kept file's name is given here; several files are listed in the preview
    // instead.
    if (item.has_kept_copy() && item.kept_files.size() == 1)
        wrapped_text(fmt::format("Kept as  {}", item.kept_files.front().filename().string()), 13, palette::kWeakText);
    if (item.renamed) wrapped_text(app::kRenamedOnReceiptNote, 13, palette::kWeakText);
    if (item.missing_count > 0) {
        std::string names;
        // Names are joined with commas. missing may hold fewer names than missing_count, and the
        // rest are counted: 5 missing with 3 names listed reads "a, b, c and 2 more".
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

// Earlier copies that keeping this one pushes past the store's limit, each
// with its own Save…: they go when the page is left.
void draw_pushed_out(const ReceivedView& view, RecentState& recent) {
    if (view.pushed_out.empty()) return;
    space(6);
    // The sentence's three count-dependent words switch together between singular and plural.
    wrapped_text(fmt::format("Keeping this copy needs room: when you leave this page, the kept {} of {} you "
                             "never saved will go, and only {} details will stay. Save what you want to keep:",
                             view.pushed_out.size() == 1 ? "copy" : "copies",
                             view.pushed_out.size() == 1 ? "this earlier item" : "these earlier items",
                             view.pushed_out.size() == 1 ? "its" : "their"),
                 13, kWarning);
    for (const RecentItem& item : view.pushed_out) {
        // The item id scopes the ImGui IDs, so each row's identically labelled Save… is a separate
        // button.
        ImGui::PushID(item.id.c_str());
        text(fmt::format("{}  ·  {}", item.title, format_size(item.kept_bytes)), 14, palette::kText);
        ImGui::SameLine(0, 12);
        // Once an item has been saved, its button gives way to where it went; while any save is
        // running, every row's Save… is disabled.
        if (item.saved_to) {
            text(fmt::format("Saved to {}", *item.saved_to), 13, kFreshGreen);
        } else if (secondary_button("Save…", false, !recent.saving())) {
            recent.start_save(item);
        }
        ImGui::PopID();
    }
}

constexpr float kPreviewMargin = 14.0f;
constexpr std::size_t kListedKeptFiles = 200;
constexpr std::size_t kSnippetLines = 12;

// The kept files' names relative to the kept folder, at most kListedKeptFiles.
std::vector<std::string> kept_names(const RecentItem& item) {
    std::vector<std::string> names;
    // Only the first 200 files are named; the preview adds an "and N more" line for the rest.
    const std::size_t shown = std::min(item.kept_files.size(), kListedKeptFiles);
    for (std::size_t i = 0; i < shown; ++i) {
        std::error_code error;
        // The error_code overload keeps a path that cannot be made relative from throwing; such a
        // file is listed by its bare filename instead.
        const std::string name = std::filesystem::relative(item.kept_files[i], item.files_folder, error).string();
        names.push_back(error ? item.kept_files[i].filename().string() : name);
    }
    return names;
}

// The first lines of a text, at most kSnippetLines.
std::string first_lines(std::string_view text) {
    std::size_t end = 0;
    // Each pass moves end past one more newline. A text with fewer than 12 newlines is returned
    // whole; otherwise the result stops just before the 12th newline, giving 12 lines with no
    // trailing newline. A two-line text with one newline reaches npos on the second search and
    // comes back unchanged.
    for (std::size_t line = 0; line < kSnippetLines; ++line) {
        const std::size_t next = text.find('\n', end);
        if (next == std::string_view::npos) return std::string(text);
        end = next + 1;
    }
    return std::string(text.substr(0, end - 1));
}

// The vertical step one line of text at this size takes, item spacing included.
float line_height(float size) { return font(size)->FontSize + ImGui::GetStyle().ItemSpacing.y; }

// What the box shows and how tall it is; the box fits its content, up to
// the room the page has, so that a small item does not sit in a large empty box.
struct PreviewLayout {
    // Left empty when the picture is shown alone; draw_preview picks the picture-only layout by
    // this.
    std::vector<std::string> names;
    std::string lines;  // the first lines of a kept text file
    ImVec2 picture{0, 0};  // drawn size of the picture beside the names
    // Width of the names column: the inner width less the picture and its 16 px gap, or all of it
    // when there is no picture.
    float left_width = 0;
    // Height of everything the box holds, without margins; draw_preview caps the box at the room
    // the page has.
    float content_height = 0;
};

// Measures exactly what draw_preview draws, branch for branch, so the two must change together:
// each string, font size and spacing here mirrors one drawn there.
PreviewLayout layout_preview(const ReceivedView& view, RecentState& recent, float inner_width, float room) {
    const RecentItem& item = view.item;
    PreviewLayout layout;
    const float weak_line = line_height(13);
    // Room for the password note drawn at the top of a protected item.
    float height = item.protected_item ? weak_line : 0.0f;
    if (view.recording || !item.has_kept_copy() || item.is_text()) {
        // The same three messages draw_preview shows, measured wrapped at the inner width in the
        // 15 px font.
        const std::string_view words = view.recording ? std::string_view("Keeping a copy…")
                                       : item.is_text()
                                           ? (view.text ? std::string_view(*view.text) : item.snippet_text())
                                           : "The file is no longer kept here. Only the details remain.";
        height += font(15)->CalcTextSizeA(15, FLT_MAX, inner_width, words.data(), words.data() + words.size()).y;
        layout.content_height = height;
        return layout;
    }
    layout.names = kept_names(item);
    if (!item.snippet_text().empty()) layout.lines = first_lines(item.snippet_text());
    if (view.has_preview_image) {
        // A single picture takes the box; beside a list it takes at most 45 % of it.
        const PictureSize size = recent.picture_size("rev-img");
        // The picture stands alone only for a single kept file with no text snippet; otherwise it
        // shares the box with the list.
        const bool alone = item.kept_files.size() == 1 && layout.lines.empty();
        const float side_width = alone ? inner_width : std::min(inner_width * 0.45f, 420.0f);
        // Beside a list, a caption line sits under the picture, so its height comes out of the
        // room; the limit never drops below 60 px.
        const float side_height = std::max(room - (alone ? 0.0f : weak_line), 60.0f);
        if (size.width > 0 && size.height > 0) {
            // The smallest ratio wins and 1 caps it, so pictures shrink but never grow: 2000×1000
            // in a 420×300 space scales by min(0.21, 0.3, 1) = 0.21 to 420×210.
            const float scale = std::min(
                {side_width / static_cast<float>(size.width), side_height / static_cast<float>(size.height), 1.0f});
            layout.picture = ImVec2(static_cast<float>(size.width) * scale, static_cast<float>(size.height) * scale);
        }
        if (alone) {
            layout.content_height = height + layout.picture.y;
            layout.names.clear();
            return layout;
        }
    }
    // A picture of zero size leaves picture at 0×0, so the names take the full inner width and no
    // picture column is drawn.
    layout.left_width = inner_width - (layout.picture.x > 0 ? layout.picture.x + 16.0f : 0.0f);
    float left = static_cast<float>(layout.names.size()) * line_height(14);
    // One weak line for "and N more" when the names were capped.
    if (item.kept_files.size() > layout.names.size()) left += weak_line;
    if (!layout.lines.empty()) {
        const char* begin = layout.lines.c_str();
        // 8 for the space before the box plus 20 for its padding, with the text wrapped at the
        // box's inner width, as draw_lines_box measures it.
        left += 8.0f + 20.0f +
                font(13)->CalcTextSizeA(13, FLT_MAX, layout.left_width - 20.0f, begin, begin + layout.lines.size()).y;
    }
    // The picture's height plus its caption line.
    const float right = layout.picture.y > 0 ? layout.picture.y + weak_line : 0.0f;
    layout.content_height = height + std::max(left, right);
    return layout;
}

// Draws a rounded background sized to the wrapped text with 10 px padding on every side, then the
// text inside it, and leaves the cursor one item spacing below the box.
void draw_lines_box(const std::string& lines, float width) {
    const char* begin = lines.c_str();
    const float inner = width - 20.0f;
    const ImVec2 size = font(13)->CalcTextSizeA(13, FLT_MAX, inner, begin, begin + lines.size());
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(min, ImVec2(min.x + width, min.y + size.y + 20), palette::kBackground,
                                              12);
    ImGui::SetCursorScreenPos(ImVec2(min.x + 10, min.y + 10));
    // The wrap position is in window coordinates, hence GetCursorPosX rather than the screen
    // position.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner);
    wrapped_text(lines, 13, palette::kText);
    ImGui::PopTextWrapPos();
    // Setting the cursor from the measured size puts the box's bottom where layout_preview counted
    // it, whatever wrapped_text advanced.
    ImGui::SetCursorScreenPos(ImVec2(min.x, min.y + size.y + 20 + ImGui::GetStyle().ItemSpacing.y));
}

void draw_picture(const PreviewLayout& layout, const std::filesystem::path& file, bool captioned) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Draws the texture named rev-img, the same name whose size layout_preview read, at the scaled
    // size; the Dummy reserves that space, since draw-list images take none.
    draw_named_texture(ImGui::GetWindowDrawList(), "rev-img", at,
                       ImVec2(at.x + layout.picture.x, at.y + layout.picture.y));
    ImGui::Dummy(layout.picture);
    if (captioned) text(file.filename().string(), 13, palette::kWeakText);
}

void draw_preview(const ReceivedView& view, RecentState& recent, float width) {
    const RecentItem& item = view.item;
    const float inner_width = width - 2 * kPreviewMargin;
    // The box is given at least 160 px of room, even near the bottom of the window.
    const float room = std::max(ImGui::GetContentRegionAvail().y - 8.0f, 160.0f);
    const PreviewLayout layout = layout_preview(view, recent, inner_width, room - 2 * kPreviewMargin);
    // Slack for the spacing after the last line, so that content that fits shows no scroll bar.
    const float slack = 2 * ImGui::GetStyle().ItemSpacing.y + 4.0f;
    // Example: 200 px of content with 14 px margins and an item spacing of 4 gives 200 + 28 + 12 =
    // 240, kept unless the room is smaller.
    const float height = std::min(layout.content_height + 2 * kPreviewMargin + slack, room);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + height);
    // The rounded background goes on the parent's draw list before the child opens, so it sits
    // behind the child's content.
    ImGui::GetWindowDrawList()->AddRectFilled(min, max, palette::kWindow, 18.0f);

    ImGui::SetCursorScreenPos(ImVec2(min.x + kPreviewMargin, min.y + kPreviewMargin));
    // The child window clips and scrolls content that is taller than the capped height.
    ImGui::BeginChild("##preview", ImVec2(inner_width, height - 2 * kPreviewMargin), false,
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
    } else if (layout.names.empty()) {
        draw_picture(layout, view.preview_file, false);
    } else {
        // The files' names, the first lines of a text among them, and the first picture beside.
        ImGui::BeginGroup();
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + layout.left_width);
        for (const std::string& name : layout.names) text(name, 14, palette::kText);
        if (item.kept_files.size() > layout.names.size())
            text(fmt::format("and {} more", item.kept_files.size() - layout.names.size()), 13, palette::kWeakText);
        ImGui::PopTextWrapPos();
        if (!layout.lines.empty()) {
            space(8);
            draw_lines_box(layout.lines, layout.left_width);
        }
        ImGui::EndGroup();
        if (layout.picture.x > 0) {
            // At the right of the box, past the names' column.
            ImGui::SameLine(layout.left_width + 16.0f);
            ImGui::BeginGroup();
            draw_picture(layout, view.preview_file, true);
            ImGui::EndGroup();
        }
    }
    ImGui::EndChild();
    ImGui::SetCursorScreenPos(ImVec2(min.x, max.y));
    // A zero-height Dummy after moving the cursor makes the parent's layout take in the box's full
    // extent.
    ImGui::Dummy(ImVec2(width, 0));
}

}  // namespace

void draw_received_screen(AppState& state) {
    RecentState& recent = state.recent();
    // Runs before the early return, so pending pictures are uploaded whether or not this page is
    // showing.
    upload_recent_pictures(recent);
    if (!recent.received_view()) return;
    CentredColumn column;
    space(12);
    // The item is copied: an action may close the view it lives in.
    const ReceivedView view = *recent.received_view();
    const RecentItem& item = view.item;
    // The header only reports the click; the switch below acts after every part has been drawn, so
    // an action that ends the view comes after everything that reads it.
    Action action = draw_header(view, recent.saving(), column.width());
    if (view.just_received) text("The fingerprint must match the one on the sender's screen.", 13, palette::kWeakText);
    if (item.saved_to) text(fmt::format("Saved to {}", *item.saved_to), 13, kFreshGreen);
    draw_kept_notes(item);
    draw_pushed_out(view, recent);
    space(8);
    draw_preview(view, recent, column.width());

    // Enter, when no control took it, is for the main button (Save… or Copy).
    if (action == Action::None && keyboard_focus::enter_is_for_the_page()) action = main_action(view, recent.saving());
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
