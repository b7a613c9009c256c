#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "state/settings_choices.hpp"

namespace glint::desktop {

// A titled card: 14 points of space, the title in capitals, then a rounded
// frame around whatever is drawn while the card lives. One card at a time.
class Card {
public:
    Card(std::string_view title, float width);
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;
    // The width inside the card's margins.
    float inner_width() const { return inner_width_; }

private:
    ImDrawList* draw_;
    ImVec2 min_;
    float width_;
    float inner_width_;
};

// A row that toggles `on` when clicked anywhere: the title, a description
// under it and a switch at the right. Returns whether it was toggled.
bool switch_row(const char* id, std::string_view title, std::string_view description, bool& on, float width);

// A rounded box of equal segments, one per option, the selected one filled
// with the accent. Returns the segment clicked in this frame.
std::optional<std::size_t> choice_row(std::string_view id, const std::vector<ChoiceOption>& options,
                                      std::optional<std::size_t> selected, float width);

}  // namespace glint::desktop
