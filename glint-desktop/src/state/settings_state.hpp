#pragma once

#include "glint/app/settings.hpp"
#include "system/system_services.hpp"

namespace glint::desktop {

// The loaded settings; changed on the Settings page (and by a few choices
// elsewhere) and saved at once.
class SettingsState {
public:
    // Loads settings.json from the configuration folder (defaults if it is absent or broken).
    explicit SettingsState(const SystemServices& services);

    const app::Settings& values() const { return values_; }
    // For the pages that change a setting; save() afterwards.
    app::Settings& edit() { return values_; }
    void save() const;

private:
    const SystemServices& services_;
    app::Settings values_;
};

}  // namespace glint::desktop
