/*
 * Loads the embedded fonts into the toolkit's atlas at eight fixed sizes, each size having a
 * regular and a bold font with symbol glyphs merged in, plus a digits-only large font. font() maps
 * any requested size to the largest loaded size not above it and falls back to the toolkit's
 * current font when the slots are empty. apply_theme sets spacing, rounding and colours in the
 * toolkit's style. load_fonts has to run before the atlas is used to draw.
 */
#include "view/theme.hpp"

#include <array>
#include <cstddef>

// Declared at global scope, outside the namespace, so these names match the symbols of the
// embedded font data.
extern const unsigned char font_sans_regular[];
extern const std::size_t font_sans_regular_size;
extern const unsigned char font_sans_bold[];
extern const std::size_t font_sans_bold_size;
extern const unsigned char font_symbols[];
extern const std::size_t font_symbols_size;

namespace glint::desktop {

namespace {

// Nothing smaller than 13 points: helper text stays readable.
constexpr std::array<float, 8> kSizes = {13, 14, 15, 17, 20, 22, 24, 26};
// Index-aligned with kSizes; all null until load_fonts succeeds, and reset to null if it fails.
std::array<ImFont*, kSizes.size()> regular_fonts{};
std::array<ImFont*, kSizes.size()> bold_fonts{};
ImFont* large_digits = nullptr;

// Latin with its extensions, Greek, Cyrillic, general punctuation (… ·), currency.
constexpr ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x20A0, 0x20CF, 0};
// Headings are Latin text.
constexpr ImWchar kHeadingRanges[] = {0x0020, 0x024F, 0x2000, 0x206F, 0};
// Arrows (↗ ↙), the minus sign (−), check marks and simple shapes.
constexpr ImWchar kSymbolRanges[] = {0x2190, 0x21FF, 0x2212, 0x2212, 0x2713, 0x2717, 0x25A0, 0x25FF, 0};

// With merge set, the glyphs join the most recently added font instead of making a new one; the
// returned pointer is the font that was added or merged into.
ImFont* add(const unsigned char* data, std::size_t size, float pixels, const ImWchar* ranges, bool merge) {
    ImFontConfig config;
    // The atlas keeps pointers into the data; the embedded arrays live forever.
    config.FontDataOwnedByAtlas = false;
    config.MergeMode = merge;
    // Horizontal oversampling is doubled only below 18 pixels, where small glyphs need it most.
    config.OversampleH = pixels < 18 ? 2 : 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(data), static_cast<int>(size), pixels,
                                                      &config, ranges);
}

}  // namespace

bool load_fonts() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Drops fonts from any earlier call, so loading again does not stack a second set.
    atlas->Clear();
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        regular_fonts[i] = add(font_sans_regular, font_sans_regular_size, kSizes[i], kTextRanges, false);
        // Must follow the regular add directly: a merge goes into the last font added, so this
        // order puts the symbols into the regular font and the next merge into the bold one.
        add(font_symbols, font_symbols_size, kSizes[i], kSymbolRanges, true);
        bold_fonts[i] = add(font_sans_bold, font_sans_bold_size, kSizes[i], kHeadingRanges, false);
        add(font_symbols, font_symbols_size, kSizes[i], kSymbolRanges, true);
        // On failure every slot is cleared, so font() falls back to the toolkit's font, which is
        // the default font added next.
        if (!regular_fonts[i] || !bold_fonts[i]) {
            atlas->Clear();
            regular_fonts.fill(nullptr);
            bold_fonts.fill(nullptr);
            atlas->AddFontDefault();
            return false;
        }
    }
    // Resolves to the 15-point regular font at index 2.
    ImGui::GetIO().FontDefault = font(15);
    // The Wi-Fi PIN in large digits.
    static constexpr ImWchar kDigitRanges[] = {0x0030, 0x0039, 0};
    // Added after the loop; if it comes back null, large_digits_font falls back to the 26-point
    // bold font.
    large_digits = add(font_sans_bold, font_sans_bold_size, kLargeDigitsSize, kDigitRanges, false);
    return atlas->Build();
}

ImFont* large_digits_font() { return large_digits ? large_digits : font(26, Weight::Bold); }

ImFont* font(float size, Weight weight) {
    // Picks the last size not above the request. For example, 16 gives 15 and 30 gives 26; 12
    // gives 13, because best starts at index 0.
    const auto& fonts = weight == Weight::Bold ? bold_fonts : regular_fonts;
    std::size_t best = 0;
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        if (kSizes[i] <= size) best = i;
    }
    // An empty slot, either before loading or after a failed load, falls back to the toolkit's
    // current font.
    return fonts[best] ? fonts[best] : ImGui::GetFont();
}

ImVec4 to_vec4(ImU32 colour) { return ImGui::ColorConvertU32ToFloat4(colour); }

void apply_theme() {
    ImGuiStyle& style = ImGui::GetStyle();
    // Every kind of corner takes the same 12-point radius as the custom widgets.
    style.WindowRounding = kWidgetRounding;
    style.ChildRounding = kWidgetRounding;
    style.FrameRounding = kWidgetRounding;
    style.PopupRounding = kWidgetRounding;
    style.GrabRounding = kWidgetRounding;
    style.ScrollbarRounding = kWidgetRounding;
    style.TabRounding = kWidgetRounding;
    style.ItemSpacing = ImVec2(14, 12);
    style.ItemInnerSpacing = ImVec2(10, 8);
    style.FramePadding = ImVec2(18, 14);
    style.WindowPadding = ImVec2(24, 12);
    style.WindowBorderSize = 1.0f;
    style.PopupBorderSize = 1.0f;
    style.FrameBorderSize = 0.0f;
    style.ChildBorderSize = 0.0f;
    style.ScrollbarSize = 12.0f;
    style.GrabMinSize = 40.0f;

    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = to_vec4(palette::kText);
    c[ImGuiCol_TextDisabled] = to_vec4(palette::kWeakText);
    c[ImGuiCol_WindowBg] = to_vec4(palette::kBackground);
    // A transparent child background lets scroll areas show the window's background through.
    c[ImGuiCol_ChildBg] = to_vec4(palette::rgb(0, 0, 0, 0));
    c[ImGuiCol_PopupBg] = to_vec4(palette::kWindow);
    c[ImGuiCol_Border] = to_vec4(palette::kOutline);
    c[ImGuiCol_BorderShadow] = to_vec4(palette::rgb(0, 0, 0, 0));
    c[ImGuiCol_FrameBg] = to_vec4(palette::kDeep);
    c[ImGuiCol_FrameBgHovered] = to_vec4(palette::kDeep);
    c[ImGuiCol_FrameBgActive] = to_vec4(palette::kDeep);
    c[ImGuiCol_TitleBg] = to_vec4(palette::kWindow);
    c[ImGuiCol_TitleBgActive] = to_vec4(palette::kWindow);
    c[ImGuiCol_TitleBgCollapsed] = to_vec4(palette::kWindow);
    c[ImGuiCol_MenuBarBg] = to_vec4(palette::kBackground);
    c[ImGuiCol_ScrollbarBg] = to_vec4(palette::rgb(0, 0, 0, 0));
    c[ImGuiCol_ScrollbarGrab] = to_vec4(palette::kWidgetIdle);
    c[ImGuiCol_ScrollbarGrabHovered] = to_vec4(palette::kWidgetHovered);
    c[ImGuiCol_ScrollbarGrabActive] = to_vec4(palette::kWidgetPressed);
    c[ImGuiCol_CheckMark] = to_vec4(palette::kAccent);
    c[ImGuiCol_SliderGrab] = to_vec4(palette::kAccent);
    c[ImGuiCol_SliderGrabActive] = to_vec4(palette::kAccentHovered);
    c[ImGuiCol_Button] = to_vec4(palette::kWidgetIdle);
    c[ImGuiCol_ButtonHovered] = to_vec4(palette::kWidgetHovered);
    c[ImGuiCol_ButtonActive] = to_vec4(palette::kWidgetPressed);
    c[ImGuiCol_Header] = to_vec4(palette::kWidgetIdle);
    c[ImGuiCol_HeaderHovered] = to_vec4(palette::kWidgetHovered);
    c[ImGuiCol_HeaderActive] = to_vec4(palette::kWidgetPressed);
    c[ImGuiCol_Separator] = to_vec4(palette::kOutline);
    c[ImGuiCol_SeparatorHovered] = to_vec4(palette::kOutline);
    c[ImGuiCol_SeparatorActive] = to_vec4(palette::kOutline);
    // Transparent grip colours hide the resize grips entirely.
    c[ImGuiCol_ResizeGrip] = to_vec4(palette::rgb(0, 0, 0, 0));
    c[ImGuiCol_ResizeGripHovered] = to_vec4(palette::rgb(0, 0, 0, 0));
    c[ImGuiCol_ResizeGripActive] = to_vec4(palette::rgb(0, 0, 0, 0));
    c[ImGuiCol_Tab] = to_vec4(palette::kWindow);
    c[ImGuiCol_TabHovered] = to_vec4(palette::kFaint);
    c[ImGuiCol_TabActive] = to_vec4(palette::kFaint);
    // The accent colour at alpha 90, so that selected text stays readable over it.
    c[ImGuiCol_TextSelectedBg] = to_vec4(palette::rgb(200, 245, 66, 90));
    c[ImGuiCol_NavHighlight] = to_vec4(palette::kAccent);
    c[ImGuiCol_ModalWindowDimBg] = to_vec4(palette::rgb(0, 0, 0, 150));
}

}  // namespace glint::desktop
