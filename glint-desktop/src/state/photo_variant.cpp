/*
 * Tracks an offered smaller photo copy for the prepared send: the candidate, the latest shrink
 * result and the original send it replaced. forget advances a generation number that tags each
 * shrink request, so keep_result drops answers from before a new offer. use_smaller swaps the
 * smaller pack into the send and saves the original for restore_original.
 */
#include "state/photo_variant.hpp"

#include <algorithm>

namespace glint::desktop {

void PhotoVariant::forget() {
    candidate_.reset();
    result_.reset();
    ++generation_;  // results of earlier shrinks no longer fit
    original_send_.reset();
    smaller_in_use_ = false;
}

void PhotoVariant::offer(std::optional<PhotoCandidate> candidate, const app::Settings& settings) {
    forget();
    choice_made_ = false;
    // The earlier state is still cleared and the generation advanced even when nothing is offered.
    if (!candidate || settings.large_photos == app::LargePhotos::Original) return;
    candidate_ = std::move(candidate);
    size_choice_ = std::min<std::uint8_t>(settings.photo_size, 3);
    quality_choice_ = std::min<std::uint8_t>(settings.photo_quality, 2);
}

PhotoShrinkRequest PhotoVariant::shrink_request() const {
    // Must be called only while a candidate is held.
    return PhotoShrinkRequest{*candidate_, size_choice_, quality_choice_, generation_};
}

bool PhotoVariant::keep_result(PhotoDone event) {
    // A result from before the latest forget or offer has an older generation and is discarded.
    if (!candidate_ || event.generation != generation_) return false;
    result_ = std::move(event.result);
    return true;
}

bool PhotoVariant::use_smaller_at_once(const app::Settings& settings) const {
    return settings.large_photos == app::LargePhotos::Smaller && !choice_made_ && !dialog_showing_ && result_ &&
           *result_;
}

void PhotoVariant::use_smaller(PreparedSend& send) {
    const PhotoResult& smaller = **result_;
    original_send_ = send;
    send.payload = smaller.payload;
    // Dropping the spool file makes the send use the in-memory smaller payload.
    send.pack_file.reset();
    send.description.title = smaller.name;
    send.description.packed_size = smaller.payload.size();
    send.description.total_size = smaller.smaller_size;
    smaller_in_use_ = true;
}

bool PhotoVariant::restore_original(PreparedSend& send) {
    if (!smaller_in_use_ || !original_send_) return false;
    send = *original_send_;
    original_send_.reset();
    smaller_in_use_ = false;
    return true;
}

bool PhotoVariant::wifi_sends_original() const { return smaller_in_use_ && !choice_made_ && original_send_; }

std::string PhotoVariant::original_title() const {
    // Without a candidate, the title comes from the saved original send, so one of the two must be
    // held.
    return candidate_ ? candidate_->file_name : original_send_->description.title;
}

}  // namespace glint::desktop
