#pragma once

#include <chrono>
#include <expected>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "failure.hpp"
#include "glint/nearby/discovery.hpp"

namespace glint::cli {

// One line of `glint nearby`: the send's name, its mode and its address,
// tab-separated. Name and mode are whatever anyone on the network announced,
// so they are shown as terminal-safe text of bounded length.
std::string nearby_list_line(const nearby::NearbyPeer& peer);

// The device name the window saved, read without writing the settings file.
std::string cli_device_name();

// Nearby discovery through Avahi for one command; says on standard error,
// once, when it cannot work (and then sets `cannot_work`, when given). Null
// when it cannot start at all.
std::unique_ptr<nearby::Discovery> start_nearby_discovery(bool* cannot_work = nullptr);

// Browses for nearby sends for up to `wait` (a moment longer once one shows,
// to catch the others), lists them on standard error and, when there are
// several, asks on `in` which one to fetch from. Sends named `own_name` are
// not offered.
std::expected<nearby::NearbyPeer, Failure> choose_nearby_send(nearby::Discovery& discovery, std::string_view own_name,
                                                              std::chrono::milliseconds wait, std::istream& in);

// Asks on standard error for the PIN the sender shows and reads a line of `in`.
std::string ask_pin(std::string_view sender_name, std::istream& in);

}  // namespace glint::cli
