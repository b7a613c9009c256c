#include "state/send_flow.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "glint/app/region.hpp"
#include "glint/base/utf8_text.hpp"

namespace glint::desktop {

namespace {

constexpr const char* kPreparingText = "Preparing…";

}  // namespace

SendFlow::SendFlow(Navigation& navigation, TextureNames& textures, JobRunner& jobs, RecentState& recent,
                   const SettingsState& settings, const SystemServices& services)
    : navigation_(navigation),
      textures_(textures),
      jobs_(jobs),
      recent_(recent),
      settings_(settings),
      services_(services) {}

// --- Preparing ------------------------------------------------------------------------

void SendFlow::start_prepare_paths(std::vector<std::filesystem::path> paths, bool single_is_folder) {
    const app::Settings& settings = settings_.values();
    PreparePathsRequest request{std::move(paths), single_is_folder, settings.extra_excludes,
                                settings.light_raised_cap, settings.large_photos, settings.large_photo_kb};
    navigation_.set_status(kPreparingText);
    navigation_.show(Screen::Pick);
    jobs_.start(&Jobs::prepare_paths, std::move(request));
}

void SendFlow::start_prepare_text() {
    if (utf8::trim(composed_text_).empty()) {
        navigation_.set_status("Nothing to send.");
        return;
    }
    navigation_.set_status(kPreparingText);
    jobs_.start(&Jobs::prepare_text, PrepareTextRequest{composed_text_});
}

void SendFlow::on(Prepared event) {
    if (!event.result) {
        navigation_.set_status(std::move(event.result.error()));
        navigation_.show(Screen::Pick);
        return;
    }
    clear_password();
    last_paper_path_.reset();
    PreparedSend prepared = std::move(*event.result);
    if (title_for_next_send_) {
        prepared.description.title = std::move(*title_for_next_send_);
        title_for_next_send_.reset();
    }
    photo_.offer(std::move(prepared.photo), settings_.values());
    prepared.photo.reset();
    prepared_ = std::move(prepared);
    textures_.drop("send-preview");
    navigation_.show(Screen::Ready);
    navigation_.clear_status();
    if (photo_.candidate()) start_photo_shrink();
}

// --- Ready ----------------------------------------------------------------------------

void SendFlow::clear_password() {
    typed_password_.clear();
    password_on_ = false;
    show_password_ = false;
}

void SendFlow::start_lock(LockNext next) {
    if (!prepared_) return;
    busy_.lock = true;
    navigation_.set_status("Locking…");
    jobs_.start(&Jobs::lock, LockRequest{prepared_->payload, typed_password_, next});
}

void SendFlow::on(LockDone event) {
    busy_.lock = false;
    if (navigation_.screen() != Screen::Ready) return;
    if (!event.result) {
        navigation_.set_status(std::move(event.result.error()));
        return;
    }
    if (event.next == LockNext::Paper) {
        start_paper(std::move(*event.result), true);
    } else {
        start_codes(std::move(*event.result));
    }
}

void SendFlow::start_paper(Bytes payload, bool protected_payload) {
    busy_.paper = true;
    navigation_.set_status("Making the page…");
    PaperRequest request{std::move(payload),
                         protected_payload,
                         prepared_ ? prepared_->payload : Bytes{},
                         prepared_ ? prepared_->description.title : "",
                         services_.downloads_dir(),
                         app::paper_is_letter(settings_.values().paper_size, services_.region())};
    jobs_.start(&Jobs::paper, std::move(request));
}

void SendFlow::on(PaperDone event) {
    busy_.paper = false;
    if (!event.result) {
        navigation_.set_status("Could not make the page: " + event.result.error());
        return;
    }
    const std::filesystem::path& path = *event.result;
    if (services_.launcher) services_.launcher->reveal_in_file_manager(path);
    navigation_.set_status(fmt::format("Saved {} to Downloads. Print it at 100% size.", path.filename().string()));
    record_sent("paper", event.protected_payload);
    last_paper_path_ = path;
}

void SendFlow::record_sent(const std::string& method, bool protected_item) {
    if (!prepared_) return;
    RecentRecord record{Direction::Sent, method, protected_item, prepared_->description.title, prepared_->payload};
    if (method == "fast" && photo_.wifi_sends_original()) {
        // Wi-Fi sent the original photo; that is what the list shows.
        record.pack = photo_.original_send()->payload;
        record.title = photo_.original_title();
    }
    (void)recent_.add(std::move(record));
}

// --- Codes ----------------------------------------------------------------------------

void SendFlow::start_codes(Bytes payload) {
    codes_payload_ = std::move(payload);
    frame_time_sum_ = 0.0;
    frames_measured_ = 0;
    navigation_.show(Screen::Codes);
}

void SendFlow::stop_codes() {
    codes_payload_.reset();
    textures_.drop("qr-grid");
}

std::uint32_t refresh_rate_from_mean(double mean_frame_seconds) {
    const double mean = std::max(mean_frame_seconds, 0.002);
    const double rate = std::clamp(std::round(1.0 / mean), 30.0, 240.0);
    return static_cast<std::uint32_t>(rate);
}

void SendFlow::measure_display_rate(double frame_seconds) {
    if (std::isfinite(frame_seconds) && frame_seconds > 0.0) frame_time_sum_ += frame_seconds;
    if (++frames_measured_ < 45) return;
    display_rate_ = refresh_rate_from_mean(frame_time_sum_ / frames_measured_);
    frame_time_sum_ = 0.0;
    frames_measured_ = 0;
}

// --- Smaller photo --------------------------------------------------------------------

void SendFlow::start_photo_shrink() {
    if (!photo_.candidate()) return;
    busy_.photo = true;
    jobs_.start(&Jobs::photo_shrink, photo_.shrink_request());
}

void SendFlow::on(PhotoDone event) {
    busy_.photo = false;
    if (!photo_.keep_result(std::move(event))) return;
    if (photo_.use_smaller_at_once(settings_.values()) && prepared_) {
        photo_.use_smaller(*prepared_);
        textures_.drop("send-preview");
    }
}

// --- The whole send -------------------------------------------------------------------

bool SendFlow::job_busy() const {
    return busy_.paper || busy_.lock || (busy_.photo && photo_.candidate().has_value());
}

void SendFlow::reset() {
    clear_password();
    photo_.forget();
    last_paper_path_.reset();
    for (const char* name : {"qr-grid", "send-preview"}) textures_.drop(name);
    codes_payload_.reset();
    prepared_.reset();
}

}  // namespace glint::desktop
