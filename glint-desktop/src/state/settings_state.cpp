#include "state/settings_state.hpp"

#include "glint/app/device_name.hpp"

namespace glint::desktop {

SettingsState::SettingsState(const SystemServices& services)
    : services_(services), values_(app::load_settings(services.config_dir(), [] { return app::default_device_name(); })) {}

void SettingsState::save() const { (void)app::save_settings(services_.config_dir(), values_); }

}  // namespace glint::desktop
