#pragma once

#include <filesystem>
#include <memory>

#include "glint/app/recent_store.hpp"
#include "state/jobs.hpp"
#include "state/recent_item.hpp"

namespace glint::desktop {

// The window's view of a stored item, with what is kept of it on disk.
RecentItem window_item(const app::RecentStore& store, const app::RecentItem& stored);

// Fills the recent-store members of `jobs` with one store in `config_dir`
// shared by the window thread and the jobs.
void add_recent_jobs(Jobs& jobs, const std::filesystem::path& config_dir);

}  // namespace glint::desktop
