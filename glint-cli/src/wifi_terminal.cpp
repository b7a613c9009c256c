/*
 * Draws Wi-Fi transfer events on the terminal and hands the end of a transfer to the thread that
 * waits for it. The worker's sent and received calls store their outcome under the mutex, set
 * has_ended_ and wake both wait_for_sent and take_received. Either end therefore releases either
 * waiter. The file also renders a QR ticket and large digits as block characters.
 */
#include "wifi_terminal.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "glint/base/size_text.hpp"
#include "glint/wifi/ticket_image.hpp"
#include "output_mode.hpp"
#include "plain_words.hpp"

namespace glint::cli {

void TerminalWifiEvents::progress(std::uint64_t done, std::uint64_t total) {
    // Drawn a few times a second at most: once per chunk would flood a slow terminal.
    const bool last = done >= total;
    if (!last && !progress_.due()) return;
    // done 512 of total 2048 gives 250 permille, 7 of 30 cells filled and "25.0%". A total of 0
    // counts as complete, and done is capped at total.
    const int permille = total == 0 ? 1000 : static_cast<int>(std::min(done, total) * 1000 / total);
    constexpr int width = 30;
    const int filled = permille * width / 1000;
    progress_.show(fmt::format("[{}{}] {:5.1f}%  {} / {}", std::string(static_cast<std::size_t>(filled), '#'),
                               std::string(static_cast<std::size_t>(width - filled), ' '), permille / 10.0,
                               format_size(done), format_size(total)),
                   last);
}

void TerminalWifiEvents::resuming(std::uint64_t done, std::uint64_t total) {
    note(fmt::format("resuming at {} % (what an earlier receive of it kept)", app::percent_done(done, total)));
}

void TerminalWifiEvents::end_progress_line() { progress_.finish(); }

void TerminalWifiEvents::sent(Result<void> outcome) {
    std::lock_guard lock(mutex_);
    end_progress_line();
    if (!outcome) sent_ = failure_of(outcome.error());
    has_ended_ = true;
    ended_.notify_all();
}

void TerminalWifiEvents::received(Result<SpoolFile> payload) {
    std::lock_guard lock(mutex_);
    end_progress_line();
    if (payload) {
        received_ = std::move(*payload);
    } else {
        const CoreError& error = payload.error();
        // Only a Fast error whose reason is SenderStopped sets the flag that kept_for_resume
        // reports.
        stopped_midway_ = error.kind() == CoreError::Kind::Fast && error.wifi_reason() == WifiReason::SenderStopped;
        received_ = std::unexpected(
            Failure(peer_.empty() ? plain_words(error) : plain_words_from_sender(error, peer_), exit_status_of(error)));
    }
    has_ended_ = true;
    ended_.notify_all();
}

std::optional<Failure> TerminalWifiEvents::wait_for_sent() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return has_ended_; });
    return sent_;
}

std::expected<SpoolFile, Failure> TerminalWifiEvents::take_received() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return has_ended_; });
    // When the end came through sent alone, received_ is still empty and the caller gets a "no
    // outcome" failure.
    if (!received_) return std::unexpected("no outcome");
    return std::move(*received_);
}

// Returns an empty string when no code can be made from the text. Each output line holds two
// module rows. A 21-module code plus the quiet zone on each side gives 29 rows, which take 15
// lines.
std::string terminal_qr(std::string_view text) {
    const auto code = wifi::ticket_code(text);
    if (!code) return {};
    constexpr int quiet = 4;
    const int size = static_cast<int>(code->width) + 2 * quiet;
    // Light modules are drawn: on the usual dark terminal the code reads as
    // dark on light, as scanners expect.
    auto light = [&](int x, int y) {
        const int cx = x - quiet, cy = y - quiet;
        const int width = static_cast<int>(code->width);
        if (cx < 0 || cy < 0 || cx >= width || cy >= width) return true;
        return !code->dark(static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy));
    };
    std::string out;
    for (int y = 0; y < size; y += 2) {
        for (int x = 0; x < size; ++x) {
            const bool top = light(x, y);
            // With an odd size, the last line has no second row, and its lower half counts as
            // dark.
            const bool bottom = y + 1 < size ? light(x, y + 1) : false;
            // Both halves light gives a full block, only the top gives an upper half block, only
            // the bottom gives a lower half block, and neither gives a space.
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += '\n';
    }
    return out;
}

// Builds five text rows, each starting with two spaces, with each digit's piece of that row
// followed by two spaces. For "07", row 0 is "  " + font[0][0] + "  " + font[7][0] + "  ".
// Characters other than 0 to 9 are skipped.
std::string large_digits(std::string_view digits) {
    static constexpr const char* font[10][5] = {
        {"\u2588\u2588\u2588", "\u2588 \u2588", "\u2588 \u2588", "\u2588 \u2588", "\u2588\u2588\u2588"},
        {" \u2588 ", "\u2588\u2588 ", " \u2588 ", " \u2588 ", "\u2588\u2588\u2588"},
        {"\u2588\u2588\u2588", "  \u2588", "\u2588\u2588\u2588", "\u2588  ", "\u2588\u2588\u2588"},
        {"\u2588\u2588\u2588", "  \u2588", "\u2588\u2588\u2588", "  \u2588", "\u2588\u2588\u2588"},
        {"\u2588 \u2588", "\u2588 \u2588", "\u2588\u2588\u2588", "  \u2588", "  \u2588"},
        {"\u2588\u2588\u2588", "\u2588  ", "\u2588\u2588\u2588", "  \u2588", "\u2588\u2588\u2588"},
        {"\u2588\u2588\u2588", "\u2588  ", "\u2588\u2588\u2588", "\u2588 \u2588", "\u2588\u2588\u2588"},
        {"\u2588\u2588\u2588", "  \u2588", "  \u2588", "  \u2588", "  \u2588"},
        {"\u2588\u2588\u2588", "\u2588 \u2588", "\u2588\u2588\u2588", "\u2588 \u2588", "\u2588\u2588\u2588"},
        {"\u2588\u2588\u2588", "\u2588 \u2588", "\u2588\u2588\u2588", "  \u2588", "\u2588\u2588\u2588"},
    };
    std::string out;
    for (int row = 0; row < 5; ++row) {
        out += "  ";
        for (char digit : digits) {
            if (digit < '0' || digit > '9') continue;
            out += font[digit - '0'][row];
            out += "  ";
        }
        out += '\n';
    }
    return out;
}

}  // namespace glint::cli
