#pragma once

#include <functional>
#include <vector>

#include "state/job_event.hpp"
#include "state/jobs.hpp"
#include "state/recent_item.hpp"

namespace glint::desktop {

// The recent list as last read from the recent store, reloaded after every
// change of it.
class RecentState {
public:
    // Keeps the store's add and load functions; call reload() to read the list.
    explicit RecentState(const Jobs& jobs);

    const std::vector<RecentItem>& items() const { return items_; }
    void reload();
    // Adds an item (the store keeps a copy of its files), then reloads.
    Outcome<RecentItem> add(RecentRecord record);
    // Deletes every item and kept copy (Settings).
    void clear();

private:
    std::function<Outcome<RecentItem>(RecentRecord)> add_;
    std::function<std::vector<RecentItem>()> load_;
    std::function<Outcome<void>()> clear_;
    std::vector<RecentItem> items_;
};

}  // namespace glint::desktop
