#pragma once

#include <memory>

#include "system/system_services.hpp"

struct GLFWwindow;

namespace glint::desktop {

// The clipboard as the window system offers it.
std::unique_ptr<Clipboard> make_glfw_clipboard(GLFWwindow* window);

}  // namespace glint::desktop
