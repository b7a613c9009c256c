#pragma once

#include "state/recent_state.hpp"

namespace glint::desktop {

// Uploads the pictures the recent state has decoded (thumbnails, the
// Received page's preview) as named textures.
void upload_recent_pictures(RecentState& recent);

}  // namespace glint::desktop
