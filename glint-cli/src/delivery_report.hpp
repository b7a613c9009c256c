#pragma once

#include <filesystem>
#include <optional>

#include "glint/app/deliver.hpp"

namespace glint::cli {

// Prints what became of a received payload (a text is printed itself, made
// safe when standard output is a terminal), or the failure. Returns the exit
// status. With --quiet only where the item went, and only when that is not
// `asked`, the output the user named.
int report_delivery(const app::DeliveryResult& delivered, const std::optional<std::filesystem::path>& asked);

// Says why the output cannot take a payload (before anything is received).
// Returns the exit status.
int report_output_refusal(const app::OutputRefusal& refusal);

}  // namespace glint::cli
