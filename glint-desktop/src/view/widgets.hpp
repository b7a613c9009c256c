#pragma once

#include <string_view>

#include <imgui.h>

#include "view/theme.hpp"

namespace glint::desktop {

// The three kinds of button the pages draw themselves. Each returns true on
// the frame it is clicked; a disabled one never does.
bool primary_button(const char* label, float width, const char* second_line = nullptr, bool enabled = true);
bool secondary_button(const char* label, bool selected = false, bool enabled = true);
bool outlined_button(const char* label, ImVec2 size, bool enabled = true);
// A secondary button for an action that deletes: red words and outline.
bool destructive_button(const char* label);

// An on/off switch with its label at the right. A click anywhere on it turns
// it over, and so do Space and Enter once Tab has given it the keyboard
// focus (a ring shows it). Returns true on the frame `on` changes.
// Every button here is reached by Tab the same way.
bool toggle_switch(const char* label, bool& on, bool enabled = true);

// The width a secondary button with this label takes.
float secondary_button_width(const char* label);

// One line (or a wrapped paragraph) of text at a size and colour.
void text(std::string_view line, float size, ImU32 colour, Weight weight = Weight::Regular);
void wrapped_text(std::string_view paragraph, float size, ImU32 colour, Weight weight = Weight::Regular);

// A turning three-quarter circle: something is being worked on.
void draw_spinner(ImDrawList* draw, ImVec2 centre, float radius, ImU32 colour);

// Extra vertical space, in points.
void space(float points);

// A column as wide as the available width up to 1040 points, centred.
class CentredColumn {
public:
    CentredColumn();
    ~CentredColumn();
    CentredColumn(const CentredColumn&) = delete;
    CentredColumn& operator=(const CentredColumn&) = delete;
    float width() const { return width_; }

private:
    float indent_;
    float width_;
};

// A scroll area filling the rest of the panel; scrolls when its content is taller.
class ScrollArea {
public:
    explicit ScrollArea(const char* id);
    ~ScrollArea();
    ScrollArea(const ScrollArea&) = delete;
    ScrollArea& operator=(const ScrollArea&) = delete;
};

}  // namespace glint::desktop
