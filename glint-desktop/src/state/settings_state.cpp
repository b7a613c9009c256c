#include "state/settings_state.hpp"

#include "device/default_device_name.hpp"

namespace glint::desktop {

SettingsState::SettingsState(const SystemServices& services)
    : services_(services), values_(load_settings(services.config_dir(), [] { return default_device_name(); })) {}

void SettingsState::save() const { (void)save_settings(services_.config_dir(), values_); }

}  // namespace glint::desktop
