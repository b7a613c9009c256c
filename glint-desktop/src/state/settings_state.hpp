#pragma once

#include "settings.hpp"
#include "system/system_services.hpp"

namespace glint::desktop {

// The loaded settings; changed on the Settings page (and by a few choices
// elsewhere) and saved at once.
class SettingsState {
public:
    // Loads settings.json from the configuration folder (defaults if it is absent or broken).
    explicit SettingsState(const SystemServices& services);

    const Settings& values() const { return values_; }
    // For the pages that change a setting; save() afterwards.
    Settings& edit() { return values_; }
    void save() const;

private:
    const SystemServices& services_;
    Settings values_;
};

}  // namespace glint::desktop
