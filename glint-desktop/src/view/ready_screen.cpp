/*
 * Draws the Ready page for a prepared send, or only a "Preparing…" line while no payload exists
 * yet. Inside a scroll area and a centred column, it shows two parts. The preview card holds an
 * image, a file list or a text snippet, then the title, sizes, skipped and unreadable items and
 * the fingerprint. The options column holds the photo panel, speed chooser, password, send
 * buttons, paper notes and Wi-Fi. Both parts read and change the send flow and the settings
 * through AppState while they draw. CardFrame draws a card's background behind content whose
 * height is known only after the content is drawn.
 */
#include <algorithm>
#include <cfloat>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "glint/base/utf8_text.hpp"
#include "state/photo_copy.hpp"
#include "state/recent_texts.hpp"
#include "state/speed_options.hpp"
#include "state/text_format.hpp"
#include "view/help_button.hpp"
#include "view/screens.hpp"
#include "view/theme.hpp"
#include "view/widget_map.hpp"
#include "view/widgets.hpp"
#include "window/texture_store.hpp"

namespace glint::desktop {

namespace {

// The preview is uploaded only while this name is not registered in state.textures(). Later frames
// reuse the stored texture.
constexpr const char* kPreviewTexture = "send-preview";
constexpr ImU32 kWarning = palette::rgb(245, 185, 66);
// Seven unreadable files show five names followed by " and 2 more".
constexpr std::size_t kListedUnreadable = 5;

// Ready is shown before its payload exists while a send is still being prepared.
void draw_preparing() {
    CentredColumn column;
    space(12);
    text("Preparing…", 15, palette::kWeakText);
}

// The first 48 characters and "…" when the name is longer.
std::string shortened(std::string_view name, std::size_t limit = 48) {
    // The limit counts characters from utf8::first_chars, not bytes. When the kept part is as long
    // as the whole name, the name comes back unchanged and no "…" is added.
    const std::string_view kept = utf8::first_chars(name, limit);
    if (kept.size() == name.size()) return std::string(name);
    return std::string(kept) + "…";
}

// The round "?" beside a control, opening its Help topic.
void help_link(const char* topic, AppState& state) {
    ImGui::SameLine(0, 8);
    help_button(state, topic);
}

// A frame filled behind content drawn between begin() and end(), as tall as the content.
class CardFrame {
public:
    // Constructing the frame starts a group inside the margins. The destructor ends it and draws
    // the frame, so the content must be drawn within the object's scope on the same window.
    CardFrame(float width, ImVec2 margin, float rounding, ImU32 fill, ImU32 outline)
        : width_(width), margin_(margin), rounding_(rounding), fill_(fill), outline_(outline) {
        draw_ = ImGui::GetWindowDrawList();
        // Content goes to channel 1. The fill and outline drawn later on channel 0 end up under it
        // when the channels are merged.
        draw_->ChannelsSplit(2);
        draw_->ChannelsSetCurrent(1);
        start_ = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(ImVec2(start_.x + margin_.x, start_.y + margin_.y));
        ImGui::BeginGroup();
        // Wrapping at the inner width keeps wrapped text inside both side margins.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner_width());
    }
    ~CardFrame() {
        ImGui::PopTextWrapPos();
        ImGui::EndGroup();
        // After EndGroup the group is the last item, so its rectangle's bottom plus the margin
        // gives the card's height.
        const float bottom = ImGui::GetItemRectMax().y + margin_.y;
        draw_->ChannelsSetCurrent(0);
        const ImVec2 max(start_.x + width_, bottom);
        draw_->AddRectFilled(start_, max, fill_, rounding_);
        draw_->AddRect(start_, max, outline_, rounding_, 0, 1.0f);
        // Merging puts channel 0's frame beneath the content that was drawn earlier on channel 1.
        draw_->ChannelsMerge();
        ImGui::SetCursorScreenPos(ImVec2(start_.x, bottom));
        // The zero-height dummy is a layout item of the full card width placed at the bottom, so
        // the cursor and any enclosing group move past the card.
        ImGui::Dummy(ImVec2(width_, 0));
    }
    // Copies are removed because each object must split, pop and merge exactly once.
    CardFrame(const CardFrame&) = delete;
    CardFrame& operator=(const CardFrame&) = delete;
    float inner_width() const { return width_ - 2 * margin_.x; }

private:
    float width_;
    ImVec2 margin_;
    float rounding_;
    ImU32 fill_, outline_;
    ImDrawList* draw_;
    ImVec2 start_;
};

void draw_preview_image(AppState& state, const RgbaImage& image, float width) {
    // When the upload fails the name is not registered, so the next frame tries again.
    if (!state.textures().contains(kPreviewTexture) &&
        store_texture(kPreviewTexture, static_cast<int>(image.width), static_cast<int>(image.height),
                      image.rgba.data())) {
        state.textures().add(kPreviewTexture);
    }
    // The image is never enlarged and is at most 360 points tall. A 1200×800 image in 408 points
    // gives min(0.34, 0.45, 1) = 0.34, which draws it at 408×272.
    const float scale =
        std::min({width / static_cast<float>(image.width), 360.0f / static_cast<float>(image.height), 1.0f});
    const ImVec2 size(image.width * scale, image.height * scale);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    draw_named_texture(ImGui::GetWindowDrawList(), kPreviewTexture, min, ImVec2(min.x + size.x, min.y + size.y));
    // The draw list does not move the cursor, so the dummy reserves the image's space in the
    // layout.
    ImGui::Dummy(size);
}

void draw_preview_card(AppState& state, float width) {
    const SendDescription& d = state.send().prepared()->description;
    CardFrame card(width, ImVec2(16, 16), 18, palette::kWindow, palette::kOutline);
    // Only one body is drawn: the image, the list when there are two or more files and names were
    // given, or the text snippet. With none of these, the card starts at the title.
    if (d.preview) {
        draw_preview_image(state, *d.preview, card.inner_width());
    } else if (d.file_count >= 2 && !d.names.empty()) {
        for (const NamedSize& entry : d.names) {
            text(shortened(entry.name), 14, palette::kText);
            ImGui::SameLine(0, 10);
            text(format_size(entry.size), 13, palette::kWeakText);
        }
        // Twelve files with five listed names add "and 7 more".
        if (d.file_count > d.names.size())
            text(fmt::format("and {} more", d.file_count - d.names.size()), 13, palette::kWeakText);
    } else if (!d.text_snippet.empty()) {
        // The snippet's box: measured first, since the card's frame already splits the draw list.
        const float inner = card.inner_width() - 20;
        ImFont* f = font(14);
        const char* snippet = d.text_snippet.c_str();
        // The snippet is measured with a wrap width 20 points narrower than the card, which leaves
        // 10 points of padding on each side of the box.
        const ImVec2 size = f->CalcTextSizeA(14, FLT_MAX, inner, snippet, snippet + d.text_snippet.size());
        const ImVec2 min = ImGui::GetCursorScreenPos();
        // The box is drawn on the current channel before the text, so it sits under the text
        // without another channel split.
        ImGui::GetWindowDrawList()->AddRectFilled(min, ImVec2(min.x + card.inner_width(), min.y + size.y + 20),
                                                  palette::kBackground, 12);
        ImGui::SetCursorScreenPos(ImVec2(min.x + 10, min.y + 10));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner);
        wrapped_text(d.text_snippet, 14, palette::kText);
        ImGui::PopTextWrapPos();
        // The cursor is set below the box's full height plus the style's item spacing, because the
        // text was positioned by hand.
        ImGui::SetCursorScreenPos(ImVec2(min.x, min.y + size.y + 20 + ImGui::GetStyle().ItemSpacing.y));
    }
    wrapped_text(d.title, 22, palette::kText, Weight::Bold);
    std::string sizes;
    if (d.file_count >= 2) sizes = fmt::format("{} files  ·  ", d.file_count);
    sizes += format_size(d.total_size);
    // The packed size is shown only when it saves at least 5 percent. For a total of 1000, a
    // packed size of 940 passes (94000 < 95000) and 960 does not.
    if (d.packed_size * 100 < d.total_size * 95)
        sizes += fmt::format("  ·  {} after compression", format_size(d.packed_size));
    wrapped_text(sizes, 14, palette::kWeakText);
    // Skipped items that are not in the unreadable list are counted as junk.
    if (const std::uint64_t junk = d.skipped_count - d.unreadable.size(); junk > 0) {
        wrapped_text(fmt::format("Skipped {} junk items (.git, node_modules, …)", junk), 14, palette::kWeakText);
    }
    if (!d.unreadable.empty()) {
        std::string names;
        // The names are joined with ", " and each is shortened to 48 characters.
        for (std::size_t i = 0; i < std::min(kListedUnreadable, d.unreadable.size()); ++i) {
            names += fmt::format("{}{}", i == 0 ? "" : ", ", shortened(d.unreadable[i]));
        }
        if (d.unreadable.size() > kListedUnreadable)
            names += fmt::format(" and {} more", d.unreadable.size() - kListedUnreadable);
        wrapped_text(fmt::format("Left out, could not be read: {}", names), 14, kWarning);
    }
    text(fmt::format("Fingerprint  {}", short_fingerprint(d.fingerprint)), 14, palette::kWeakText);
}

void draw_photo_panel(AppState& state, float width) {
    PhotoVariant& photo = state.send().photo();
    // The candidate is dereferenced here, so the panel must only be drawn when a photo candidate
    // exists, as draw_options checks.
    const PhotoCandidate& candidate = *photo.candidate();
    CardFrame panel(width, ImVec2(16, 12), 14, palette::kWindow, palette::rgb(200, 245, 66, 128));
    wrapped_text(fmt::format("{} is {}. A smaller copy sends much faster.", shortened(candidate.file_name, 40),
                             format_size(candidate.file_size)),
                 14, palette::kText);
    help_link("photos", state);
    bool changed = false;
    // Each row's buttons show the current choice as selected; the ## suffixes keep the two rows'
    // IDs apart even if their labels match.
    for (std::uint8_t i = 0; i < 4; ++i) {
        if (i > 0) ImGui::SameLine(0, 6);
        const std::string label = fmt::format("{}##ph-size", photo_size_label(i));
        if (secondary_button(label.c_str(), photo.size_choice() == i)) {
            photo.set_size_choice(i);
            changed = true;
        }
    }
    for (std::uint8_t i = 0; i < 3; ++i) {
        if (i > 0) ImGui::SameLine(0, 6);
        const std::string label = fmt::format("{}##ph-q", photo_quality_label(i));
        if (secondary_button(label.c_str(), photo.quality_choice() == i)) {
            photo.set_quality_choice(i);
            changed = true;
        }
    }
    // One shrink starts after both rows are drawn, using the size and quality chosen at that
    // point.
    if (changed) state.send().start_photo_shrink();
    if (state.send().busy().photo) {
        text("Making a smaller copy…", 13, palette::kWeakText);
    } else if (photo.result()) {
        if (*photo.result()) {
            const PhotoResult& r = **photo.result();
            // The first estimate is for original_send when present, otherwise for the prepared
            // payload's size.
            const std::uint64_t original =
                photo.original_send() ? photo.original_send()->size() : state.send().prepared()->size();
            wrapped_text(fmt::format("{} to {}. About {} to {} at this speed.", format_size(r.original_size),
                                     format_size(r.smaller_size), state.send().estimate_for(original),
                                     state.send().estimate_for(r.payload.size())),
                         13, palette::kWeakText);
        } else {
            wrapped_text(fmt::format("Could not make it smaller: {}", photo.result()->error()), 13, kWarning);
        }
    }
    // The question shows only when the setting is Ask and a smaller copy was made.
    if (state.settings().values().large_photos == app::LargePhotos::Ask && photo.result() && *photo.result()) {
        // With "Remember my choice" the answer becomes the setting for later photos.
        const auto remember = [&](app::LargePhotos large_photos) {
            // Without "Remember my choice" ticked, the answer applies to this send only and the
            // settings stay as they are.
            if (!photo.remember_choice()) return;
            app::Settings& settings = state.settings().edit();
            settings.large_photos = large_photos;
            // Size and quality are stored only with Smaller, so later photos are shrunk the same
            // way.
            if (large_photos == app::LargePhotos::Smaller) {
                settings.photo_size = photo.size_choice();
                settings.photo_quality = photo.quality_choice();
            }
            state.apply_settings();
        };
        if (!photo.smaller_in_use()) {
            text("Make this photo smaller?", 15, palette::kText, Weight::Bold);
            if (secondary_button("Use smaller")) {
                state.send().use_smaller_photo();
                remember(app::LargePhotos::Smaller);
            }
            ImGui::SameLine(0, 8);
            if (secondary_button("Keep original")) {
                state.send().keep_original_photo();
                remember(app::LargePhotos::Original);
            }
            // The checkbox edits a local copy, and the flow is updated through its setter only
            // when the box is toggled.
            bool remember_choice = photo.remember_choice();
            if (ImGui::Checkbox("Remember my choice", &remember_choice)) photo.set_remember_choice(remember_choice);
        } else if (secondary_button("Send the original")) {
            state.send().keep_original_photo();
            remember(app::LargePhotos::Original);
        }
        wrapped_text("Codes and paper send the smaller copy. Wi-Fi sends the original.", 13, palette::kWeakText);
    }
}

bool draw_speed_chooser(AppState& state, float width) {
    const app::SpeedSetting& current = state.settings().values().speed;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The chooser is a 60-point box split into equal segments. With a 480-point width and four
    // options, each segment is 120 points, and its button is 112 points wide after the 4-point
    // insets.
    const ImVec2 max(min.x + width, min.y + 60);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, palette::kWindow, 14);
    draw->AddRect(min, max, palette::kOutline, 14, 0, 1.0f);
    const float segment = width / static_cast<float>(kSpeedOptions.size());
    bool chosen = false;
    for (int i = 0; i < static_cast<int>(kSpeedOptions.size()); ++i) {
        const SpeedOption& option = kSpeedOptions[static_cast<std::size_t>(i)];
        const ImVec2 smin(min.x + i * segment + 4, min.y + 4), smax(min.x + (i + 1) * segment - 4, max.y - 4);
        ImGui::SetCursorScreenPos(smin);
        // PushID(i) gives every segment's "##speed" button its own ID.
        ImGui::PushID(i);
        // A click writes the speed into the settings and applies it at once.
        if (ImGui::InvisibleButton("##speed", ImVec2(smax.x - smin.x, smax.y - smin.y))) {
            state.settings().edit().speed = option.value;
            state.apply_settings();
            chosen = true;
        }
        widget_map::note(option.label);
        ImGui::PopID();
        // The chosen segment gets the accent fill and dark texts; any other segment is filled only
        // while it is hovered.
        const bool selected = current == option.value;
        if (selected) {
            draw->AddRectFilled(smin, smax, palette::kAccent, 10);
        } else if (ImGui::IsItemHovered()) {
            draw->AddRectFilled(smin, smax, palette::kFaint, 10);
        }
        // The label is centred 9 points above the middle and the estimate 11 points below, so the
        // two lines stack in the segment.
        const float middle_x = (smin.x + smax.x) * 0.5f, middle_y = (min.y + max.y) * 0.5f;
        ImFont* label_font = font(15, Weight::Bold);
        const char* label_begin = option.label.data();  // ImGui takes the text as [begin, end)
        const char* label_end = label_begin + option.label.size();
        const ImVec2 label = label_font->CalcTextSizeA(15, FLT_MAX, 0, label_begin, label_end);
        draw->AddText(label_font, 15, ImVec2(middle_x - label.x * 0.5f, middle_y - 9 - label.y * 0.5f),
                      selected ? palette::kOnAccent : palette::kText, label_begin, label_end);
        const std::string estimate = state.send().speed_estimate(option.value);
        ImFont* small = font(12);
        const ImVec2 e = small->CalcTextSizeA(12, FLT_MAX, 0, estimate.c_str());
        draw->AddText(small, 12, ImVec2(middle_x - e.x * 0.5f, middle_y + 11 - e.y * 0.5f),
                      selected ? palette::rgb(61, 68, 80) : palette::kWeakText, estimate.c_str());
    }
    // The segments were placed by hand, so the cursor moves to the box's bottom and a dummy
    // records the full width.
    ImGui::SetCursorScreenPos(ImVec2(min.x, max.y));
    ImGui::Dummy(ImVec2(width, 0));
    // When no option matches the current speed, the line falls back to the custom-profile text.
    const SpeedOption* selected = nullptr;
    for (const SpeedOption& option : kSpeedOptions) {
        if (current == option.value) selected = &option;
    }
    text(selected != nullptr ? selected->description : std::string_view("Custom profile from Settings"), 13,
         palette::kWeakText);
    return chosen;
}

void draw_password(AppState& state) {
    SendFlow& send = state.send();
    bool on = send.password_on();
    const bool switched = toggle_switch("Protect with a password##password-switch", on);
    if (switched) {
        send.set_password_on(on);
        // Turning the password off also clears what was typed.
        if (!on) send.set_typed_password({});
    }
    widget_map::note("Protect with a password");
    text("Only someone with the password can open it.", 13, palette::kWeakText);
    // The field, buttons and notes are drawn only while the password is on.
    if (!send.password_on()) return;
    // The field edits a local copy, and the flow is updated only on frames when the text changed.
    std::string password = send.typed_password();
    const ImGuiInputTextFlags flags = send.show_password() ? 0 : ImGuiInputTextFlags_Password;
    // The field leaves 100 points for the Show/Hide button beside it, with a minimum width of 120.
    ImGui::SetNextItemWidth(std::max(120.0f, ImGui::GetContentRegionAvail().x - 100));
    // Turning the password on, by mouse or keyboard, puts the cursor in its field.
    if (switched) ImGui::SetKeyboardFocusHere();
    // Without show_password the field masks its characters with the Password flag.
    if (ImGui::InputTextWithHint("##password", "Password", &password, flags)) send.set_typed_password(password);
    widget_map::note("Password");
    ImGui::SameLine(0, 8);
    if (secondary_button(send.show_password() ? "Hide" : "Show")) send.set_show_password(!send.show_password());
    if (auto hint = send.password_hint()) text(*hint, 13, kWarning);
    wrapped_text("The receiver needs this password. Tell them another way, never next to the codes.", 13,
                 palette::kWeakText);
    help_link("password", state);
}

void draw_send_buttons(AppState& state, float width) {
    SendFlow& send = state.send();
    // The paper button takes 36 percent of the width, from 150 to 240 points. A 560-point width
    // gives 201.6, and an 800-point width gives 288, which is capped to 240.
    const float paper_width = std::clamp(0.36f * width, 150.0f, 240.0f);
    // The Show codes button fills what is left after the paper button and the 10-point gap.
    const bool show = primary_button(send.busy().lock ? "Locking…" : "Show codes", width - paper_width - 10,
                                     "Other device points its camera here.", send.show_codes_enabled());
    ImGui::SameLine(0, 10);
    const bool print = outlined_button(send.busy().paper ? "Making the page…" : "Print on paper",
                                       ImVec2(paper_width, 72), send.print_enabled());
    // Both actions run after both buttons are drawn.
    if (show) send.show_codes();
    if (print) send.print_on_paper();
}

void draw_paper_lines(AppState& state) {
    SendFlow& send = state.send();
    if (!send.fits_codes()) {
        wrapped_text("Too large for codes on this screen. Use this Wi-Fi, or raise the limit in Settings.", 14,
                     kWarning);
    }
    // A count of zero means the payload does not fit on one printed page.
    if (const std::uint32_t codes = send.paper_codes(); codes != 0) {
        text(fmt::format("Fits on one page: {} codes", codes), 15, palette::kText);
        text("Print at 100% size. Read it back once to check.", 13, palette::kWeakText);
    } else {
        text("Too big for one page (up to 9 KB). Text, keys and small files fit.", 13, palette::kWeakText);
    }
    help_link("paper", state);
    // The file name and its buttons appear only once a paper page has been made.
    if (const auto& page = send.last_paper_path()) {
        text(shortened(page->filename().string()), 14, palette::kText);
        ImGui::SameLine(0, 10);
        // The buttons are always drawn, but a click does nothing without a launcher service.
        if (secondary_button("Open") && state.services().launcher) state.services().launcher->open_path(*page);
        ImGui::SameLine(0, 8);
        if (secondary_button("Show in folder") && state.services().launcher) {
            state.services().launcher->reveal_in_file_manager(*page);
        }
    }
}

void draw_wifi(AppState& state, float width) {
    SendFlow& send = state.send();
    space(4);
    const std::string label =
        fmt::format("Send on this Wi-Fi  ·  {}", format_duration(send.prepared()->description.wifi_estimate_seconds));
    if (outlined_button(label.c_str(), ImVec2(width, 52), send.wifi_enabled())) state.start_wifi_send();
    // The password is checked first, so with a password on, its message shows whether Wi-Fi is
    // enabled in Settings or not.
    const char* note =
        send.password_on() ? "Wi-Fi is already encrypted with its PIN. Turn off the password to use Wi-Fi."
        : state.settings().values().fast_enabled
            ? "Wi-Fi: the other device opens Receive on the same network and enters the PIN. Encrypted end to end."
            : "Wi-Fi sending is off in Settings.";
    wrapped_text(note, 13, palette::kWeakText);
    if (send.photo().wifi_sends_original()) wrapped_text("Wi-Fi sends the original photo.", 13, palette::kWeakText);
    // One renamed file reads "1 file name was changed so every device can save it"; three read "3
    // file names were changed … them".
    if (const std::uint64_t renamed = send.prepared()->description.renamed_count; renamed > 0) {
        wrapped_text(
            fmt::format(
                "{} file name{} changed so every device can save {}: \":\" became \"_\", repeated names got a number.",
                renamed, renamed == 1 ? " was" : "s were", renamed == 1 ? "it" : "them"),
            13, palette::kWeakText);
    }
}

void draw_options(AppState& state, float width) {
    ImGui::BeginGroup();
    // Wrapping at the column's width keeps every wrapped line in the options column within it.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    // The photo panel comes first, and only while there is a photo candidate.
    if (state.send().photo().candidate()) {
        draw_photo_panel(state, width);
        space(10);
    }
    text("CODES ON THIS SCREEN", 12, palette::kWeakText, Weight::Bold);
    help_link("speeds", state);
    draw_speed_chooser(state, width);
    space(6);
    draw_password(state);
    draw_send_buttons(state, width);
    draw_paper_lines(state);
    draw_wifi(state, width);
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
}

}  // namespace

void draw_ready_screen(AppState& state) {
    // The prepared payload is required by every part below, so nothing else is drawn until it
    // exists.
    if (!state.send().prepared()) {
        draw_preparing();
        return;
    }
    // The codes fill the whole window: estimates are made for its size.
    const ImVec2 window = ImGui::GetMainViewport()->WorkSize;
    // The window's work size and its framebuffer scale are sent every frame, so estimates follow
    // resizing and moves between displays.
    state.send().set_content_area(window.x, window.y, ImGui::GetIO().DisplayFramebufferScale.x);

    ScrollArea scroll("##page");
    CentredColumn column;
    space(8);
    const float width = column.width();
    // At 820 points or more, the card and the options stand side by side. A 1000-point column
    // gives a 440-point card and 1000 - 440 - 24 = 536 points of options.
    if (width >= 820) {
        const float card = std::min(0.44f * width, 440.0f);
        ImGui::BeginGroup();
        draw_preview_card(state, card);
        ImGui::EndGroup();
        ImGui::SameLine(0, 24);
        draw_options(state, width - card - 24);
    } else {
        // Narrower columns stack the options above the preview card.
        draw_options(state, width);
        space(16);
        draw_preview_card(state, width);
    }
}

}  // namespace glint::desktop
