/*
 * Puts the window system's clipboard calls behind the Clipboard interface, bound to one window.
 */
#include "window/glfw_clipboard.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace glint::desktop {

namespace {

class GlfwClipboard final : public Clipboard {
public:
    explicit GlfwClipboard(GLFWwindow* window) : window_(window) {}

    std::optional<std::string> get_text() override {
        const char* text = glfwGetClipboardString(window_);
        // No text on the clipboard and a failed read both come back as empty.
        if (!text) return std::nullopt;
        return std::string(text);
    }

    bool set_text(const std::string& text) override {
        glfwSetClipboardString(window_, text.c_str());
        // Setting reports nothing, so the text is read back to tell whether the clipboard took it.
        const char* now = glfwGetClipboardString(window_);
        return now && text == now;
    }

private:
    GLFWwindow* window_;
};

}  // namespace

std::unique_ptr<Clipboard> make_glfw_clipboard(GLFWwindow* window) { return std::make_unique<GlfwClipboard>(window); }

}  // namespace glint::desktop
