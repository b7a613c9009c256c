#pragma once

#include <imgui.h>

namespace glint::desktop {

// The palette, 8-bit RGB.
namespace palette {
constexpr ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }
inline constexpr ImU32 kBackground = rgb(11, 15, 20);
inline constexpr ImU32 kWindow = rgb(20, 27, 35);
inline constexpr ImU32 kOutline = rgb(48, 56, 70);
inline constexpr ImU32 kDeep = rgb(8, 10, 14);
inline constexpr ImU32 kFaint = rgb(30, 36, 46);
inline constexpr ImU32 kOnAccent = rgb(18, 20, 26);
inline constexpr ImU32 kWidgetIdle = rgb(30, 36, 46);
inline constexpr ImU32 kWidgetHovered = rgb(40, 48, 62);
inline constexpr ImU32 kWidgetPressed = rgb(48, 58, 74);
inline constexpr ImU32 kText = rgb(244, 247, 250);
inline constexpr ImU32 kWeakText = rgb(154, 163, 178);
inline constexpr ImU32 kAccent = rgb(200, 245, 66);
inline constexpr ImU32 kAccentHovered = rgb(214, 250, 110);
inline constexpr ImU32 kWhite = rgb(255, 255, 255);
}  // namespace palette

inline constexpr float kWidgetRounding = 12.0f;

// The fonts at the sizes the pages use.
enum class Weight { Regular, Bold };
ImFont* font(float size, Weight weight = Weight::Regular);
// Bold digits 0-9 at 56 points, for the Wi-Fi PIN.
inline constexpr float kLargeDigitsSize = 56.0f;
ImFont* large_digits_font();

// Adds the embedded fonts to the toolkit's atlas; false if that failed (the
// toolkit's own font is used then).
bool load_fonts();

// Applies colours, radii, spacing and padding to the toolkit's style.
void apply_theme();

ImVec4 to_vec4(ImU32 colour);

}  // namespace glint::desktop
