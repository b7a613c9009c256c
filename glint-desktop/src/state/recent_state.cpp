#include "state/recent_state.hpp"

namespace glint::desktop {

RecentState::RecentState(const Jobs& jobs)
    : add_(jobs.add_recent), load_(jobs.load_recent), clear_(jobs.clear_recent) {}

void RecentState::reload() {
    if (load_) items_ = load_();
}

Outcome<RecentItem> RecentState::add(RecentRecord record) {
    if (!add_) return std::unexpected("no recent store");
    auto added = add_(std::move(record));
    reload();
    return added;
}

void RecentState::clear() {
    if (clear_) (void)clear_();
    reload();
}

}  // namespace glint::desktop
