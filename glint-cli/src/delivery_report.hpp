#pragma once

#include "glint/app/deliver.hpp"

namespace glint::cli {

// Prints what became of a received payload (a text is printed itself, made
// safe when standard output is a terminal), or the failure. Returns the exit
// status.
int report_delivery(const app::DeliveryResult& delivered);

}  // namespace glint::cli
