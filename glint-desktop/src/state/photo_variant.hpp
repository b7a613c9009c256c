#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "glint/app/settings.hpp"
#include "state/job_event.hpp"
#include "state/jobs.hpp"

namespace glint::desktop {

// The smaller copy offered for a single large photo: the candidate, the last
// shrink result, the original send kept while the smaller copy is in use, and
// the choices of the photo dialog.
class PhotoVariant {
public:
    const std::optional<PhotoCandidate>& candidate() const { return candidate_; }
    const std::optional<Outcome<PhotoResult>>& result() const { return result_; }
    // Counts preparations, so that a shrink started for an earlier one is recognised.
    std::uint64_t generation() const { return generation_; }
    bool smaller_in_use() const { return smaller_in_use_; }
    const std::optional<PreparedSend>& original_send() const { return original_send_; }

    // The photo dialog's inputs.
    std::uint8_t size_choice() const { return size_choice_; }
    std::uint8_t quality_choice() const { return quality_choice_; }
    bool choice_made() const { return choice_made_; }
    bool dialog_showing() const { return dialog_showing_; }
    void set_size_choice(std::uint8_t index) { size_choice_ = index; }
    void set_quality_choice(std::uint8_t index) { quality_choice_ = index; }
    void set_choice_made(bool made) { choice_made_ = made; }
    void set_dialog_showing(bool showing) { dialog_showing_ = showing; }
    // "Remember my choice" under the question.
    bool remember_choice() const { return remember_choice_; }
    void set_remember_choice(bool remember) { remember_choice_ = remember; }

    // Forgets the photo of the last send: candidate, results and the original.
    void forget();
    // A new preparation: forgets the old photo and keeps `candidate` unless
    // large photos are sent as they are. The dialog starts from the settings.
    void offer(std::optional<PhotoCandidate> candidate, const app::Settings& settings);

    // The request that shrinks the candidate with the current choices.
    PhotoShrinkRequest shrink_request() const;
    // Keeps a finished shrink; false when it belongs to an earlier photo.
    bool keep_result(PhotoDone event);
    // Whether a successful shrink replaces the send at once: the setting says
    // "smaller" and the user has not chosen yet.
    bool use_smaller_at_once(const app::Settings& settings) const;
    // Puts the smaller copy in place of `send`, keeping the original.
    void use_smaller(PreparedSend& send);
    // Puts the kept original back in place of `send`; false when none is kept.
    bool restore_original(PreparedSend& send);

    // Whether a Wi-Fi send carried the original photo rather than the prepared
    // smaller copy (the smaller copy was used without a remembered choice).
    bool wifi_sends_original() const;
    // The title the original is recorded under: the photo's file name.
    std::string original_title() const;

private:
    std::optional<PhotoCandidate> candidate_;
    std::optional<Outcome<PhotoResult>> result_;
    std::uint64_t generation_ = 0;
    std::optional<PreparedSend> original_send_;
    bool smaller_in_use_ = false;
    std::uint8_t size_choice_ = 2;
    std::uint8_t quality_choice_ = 1;
    bool choice_made_ = false;
    bool dialog_showing_ = false;
    bool remember_choice_ = false;
};

}  // namespace glint::desktop
