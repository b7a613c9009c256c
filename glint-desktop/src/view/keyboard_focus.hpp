#pragma once

#include <imgui.h>

namespace glint::desktop::keyboard_focus {

// The window's own keyboard focus. Tab and Shift+Tab move it along the
// controls in the order they were drawn in the last frame (top bar, page,
// prompt), a ring shows where it is, and Enter or Space presses the
// control that has it. A mouse click hides the ring until the next Tab.
// The toolkit's own tabbing is switched off in our windows, so that only
// this one moves.

// At the start of each frame's drawing: reads Tab and the mouse.
void begin_frame();

// A control that is drawn in the box: takes its place in the order when
// enabled, draws the ring around it while it has the focus, and returns
// true on the frame Enter or Space presses it.
// The ring is near-white for the dark pages; the codes page passes a dark one.
bool control(ImGuiID id, ImVec2 min, ImVec2 max, float rounding, bool enabled = true,
             ImU32 ring = IM_COL32(244, 247, 250, 255));

// The same for the item just drawn (an invisible button), with its box.
bool last_item(float rounding, bool enabled = true, ImU32 ring = IM_COL32(244, 247, 250, 255));

// A slider just drawn: takes its place in the order, draws the ring while
// it has the focus, and returns the step the arrow keys ask for then
// (-1, 0 or +1; held keys repeat).
int slider_step(float rounding);

// A text field, called just before the field with its label: takes its
// place in the order and, when Tab has just landed on it, hands it the
// typing focus. Returns whether the field should take the typing focus
// now because nothing else has the keyboard (a page whose field is all it
// has, as Unlock, asks for it that way).
bool before_text_field(const char* label);
// Just after the field: follows a click into it and draws the ring.
// `multiline` marks a field where Enter is a new line.
void after_text_field(bool multiline = false);

// Whether the page's main action may take this frame's Enter: no control
// pressed with it, no field taking it as a new line.
bool enter_is_for_the_page();

// The toolkit's window flags that keep its own tabbing out of a window.
inline constexpr ImGuiWindowFlags kWindowFlags = ImGuiWindowFlags_NoNavInputs;

}  // namespace glint::desktop::keyboard_focus
