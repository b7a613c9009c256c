/*
 * Opens a GLFW window drawn through Vulkan by the Dear ImGui toolkit, and runs its frame loop.
 * Window::init builds GLFW, the native window, the Vulkan instance, surface, device and swap
 * chain, then the toolkit context and backends, and each step's failure comes back as a message.
 * The GLFW callbacks at file scope record dropped files and any input, which Window::wait and
 * begin_frame read and clear. Each frame runs begin_frame, then the caller's toolkit calls, then
 * end_frame, which renders into one swap-chain image and presents it. The destructor takes things
 * down in reverse, and its flags let it clean up after an init that stopped partway.
 */
#include "window/window.hpp"

#define GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>
#include <vulkan/vulkan.h>

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_vulkan.h>

#include <fmt/format.h>

#include "window/frame_log.hpp"
#include "window/texture_store.hpp"
#include "window/vulkan_textures.hpp"

namespace glint::desktop {

// The Vulkan objects behind the window.
struct VulkanWindow {
    VkInstance instance = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    // UINT32_MAX marks that no queue family has been chosen yet; pick_device sets it together with
    // physical.
    std::uint32_t queue_family = UINT32_MAX;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
    ImGui_ImplVulkanH_Window wd;  // swap chain, render pass, frames
    // Passed both to the swap chain builder and to the toolkit's backend; the two must agree.
    std::uint32_t min_image_count = 2;
    // Set when acquire or present reports the swap chain out of date or suboptimal;
    // resize_swapchain_if_needed rebuilds it and clears the flag.
    bool rebuild = false;
};

namespace {

using Status = std::expected<void, std::string>;

// --- File-scope state: what GLFW's callbacks report ------------------------------------
// GLFW calls back into plain functions, so these few live at file scope; they
// are touched only on the window thread.

// The latest GLFW error, which explains a failure.
std::string last_glfw_error;
// The dropped paths of the current frame.
std::vector<std::optional<std::filesystem::path>> dropped_paths;
// Set by any input so that a few more frames let the toolkit settle (hover, release).
bool input_arrived = false;
// Vulkan errors after start-up are not recoverable here; the toolkit's
// backend reports them through check_vk.
VkResult last_vk_error = VK_SUCCESS;

void remember_glfw_error(int, const char* description) {
    // GLFW may pass a null description, so a fixed text stands in for it and glfw_failure always
    // has something to append.
    last_glfw_error = description ? description : "unknown error";
}

void on_drop(GLFWwindow*, int count, const char** paths) {
    // A null or empty path still adds an entry, as nullopt, so the frame sees one entry per
    // dropped item in the order GLFW gave them.
    for (int i = 0; i < count; ++i) {
        if (paths[i] && paths[i][0] != '\0') {
            dropped_paths.emplace_back(std::filesystem::path(paths[i]));
        } else {
            dropped_paths.emplace_back(std::nullopt);
        }
    }
    // A drop counts as input, so the settling frames in Window::wait also run after it.
    input_arrived = true;
}
void on_cursor(GLFWwindow*, double, double) { input_arrived = true; }
void on_button(GLFWwindow*, int, int, int) { input_arrived = true; }
void on_scroll(GLFWwindow*, double, double) { input_arrived = true; }
void on_key(GLFWwindow*, int, int, int, int) { input_arrived = true; }
void on_char(GLFWwindow*, unsigned int) { input_arrived = true; }
void on_enter(GLFWwindow*, int) { input_arrived = true; }
void on_focus(GLFWwindow*, int) { input_arrived = true; }
void on_size(GLFWwindow*, int, int) { input_arrived = true; }
void on_refresh(GLFWwindow*) { input_arrived = true; }

void check_vk(VkResult result) {
    // Only negative results are errors; positive ones such as VK_SUBOPTIMAL_KHR are statuses and
    // leave the last error unchanged.
    if (result < 0) last_vk_error = result;
}

std::string glfw_failure(std::string_view what) {
    // With no GLFW error recorded, the message is just `what`; otherwise it reads, for example,
    // "cannot create the window: " followed by GLFW's description.
    if (last_glfw_error.empty()) return std::string(what);
    return fmt::format("{}: {}", what, last_glfw_error);
}

Status vk_ok(VkResult result, std::string_view what) {
    if (result == VK_SUCCESS) return {};
    // The code is printed as a number: VK_ERROR_OUT_OF_HOST_MEMORY, which is -1, gives "creating
    // the surface failed (Vulkan error -1)".
    return std::unexpected(fmt::format("{} failed (Vulkan error {})", what, static_cast<int>(result)));
}

// --- Set-up, in order -------------------------------------------------------------------

Status start_glfw() {
    // Installed before glfwInit so that a failure inside glfwInit is already recorded when
    // glfw_failure builds its message.
    glfwSetErrorCallback(remember_glfw_error);
    if (!glfwInit()) return std::unexpected(glfw_failure("cannot start the window system"));
    return {};
}

// The native window, hidden until drawing is set up.
std::expected<GLFWwindow*, std::string> create_native_window(const WindowOptions& options) {
    if (!glfwVulkanSupported()) return std::unexpected(glfw_failure("no Vulkan support"));
    // Vulkan draws to the window, so GLFW must not create an OpenGL context for it.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    // X11 class and instance names let the desktop group and name the window; these hints only
    // apply under X11.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_name.c_str());
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    if (!window) return std::unexpected(glfw_failure("cannot create the window"));
    // Only a lower bound is set; GLFW_DONT_CARE leaves the size unbounded above.
    glfwSetWindowSizeLimits(window, options.min_width, options.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    if (!options.icon_rgba.empty()) {
        // GLFWimage takes a non-const pixel pointer, hence the const_cast; the icon is a single
        // image.
        GLFWimage icon{options.icon_width, options.icon_height, const_cast<unsigned char*>(options.icon_rgba.data())};
        glfwSetWindowIcon(window, 1, &icon);
    }
    return window;
}

Status create_instance(VulkanWindow& vk, const std::string& app_name) {
    std::uint32_t extension_count = 0;
    const char** extensions = glfwGetRequiredInstanceExtensions(&extension_count);
    // A null list means GLFW found no way to make Vulkan surfaces, and a surface is needed for
    // everything that follows.
    if (!extensions) return std::unexpected(glfw_failure("no Vulkan surface support"));
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = app_name.c_str();
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo instance_info{};
    instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instance_info.pApplicationInfo = &app;
    instance_info.enabledExtensionCount = extension_count;
    instance_info.ppEnabledExtensionNames = extensions;
    return vk_ok(vkCreateInstance(&instance_info, nullptr, &vk.instance), "creating the Vulkan instance");
}

Status create_surface(VulkanWindow& vk, GLFWwindow* window) {
    return vk_ok(glfwCreateWindowSurface(vk.instance, window, nullptr, &vk.surface), "creating the surface");
}

// A device with a graphics queue that can present to the window; a discrete
// GPU is preferred.
Status pick_device(VulkanWindow& vk) {
    std::uint32_t gpu_count = 0;
    vkEnumeratePhysicalDevices(vk.instance, &gpu_count, nullptr);
    std::vector<VkPhysicalDevice> gpus(gpu_count);
    // The second call runs only when there is a GPU; with none, the loop is skipped and the check
    // after it reports the failure.
    if (gpu_count > 0) vkEnumeratePhysicalDevices(vk.instance, &gpu_count, gpus.data());
    for (VkPhysicalDevice gpu : gpus) {
        std::uint32_t family_count = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(gpu, &family_count, nullptr);
        std::vector<VkQueueFamilyProperties> families(family_count);
        vkGetPhysicalDeviceQueueFamilyProperties(gpu, &family_count, families.data());
        for (std::uint32_t i = 0; i < family_count; ++i) {
            VkBool32 presents = VK_FALSE;
            vkGetPhysicalDeviceSurfaceSupportKHR(gpu, i, vk.surface, &presents);
            // A family counts only when it both draws and presents to this surface, so one queue
            // serves rendering and presenting.
            if (!(families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) || !presents) continue;
            VkPhysicalDeviceProperties properties;
            vkGetPhysicalDeviceProperties(gpu, &properties);
            // The first suitable GPU is taken, and a later one replaces it only if it is discrete.
            // With an integrated GPU, then a discrete one, then another integrated one, the
            // discrete one is kept; with two discrete GPUs the later one wins.
            const bool better =
                vk.physical == VK_NULL_HANDLE || properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
            if (better) {
                vk.physical = gpu;
                vk.queue_family = i;
            }
            // Only the first suitable family of each GPU is considered.
            break;
        }
    }
    if (vk.physical == VK_NULL_HANDLE) return std::unexpected("no Vulkan device can draw to this window");
    return {};
}

// The logical device with its one queue, and the descriptor pool the
// toolkit's font and the named images take their sets from.
Status create_device(VulkanWindow& vk) {
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue_info{};
    queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue_info.queueFamilyIndex = vk.queue_family;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;
    // The swap-chain extension is the only one enabled; presenting needs it.
    const char* device_extensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    VkDeviceCreateInfo device_info{};
    device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    device_info.queueCreateInfoCount = 1;
    device_info.pQueueCreateInfos = &queue_info;
    device_info.enabledExtensionCount = 1;
    device_info.ppEnabledExtensionNames = device_extensions;
    if (auto ok = vk_ok(vkCreateDevice(vk.physical, &device_info, nullptr, &vk.device), "creating the Vulkan device");
        !ok) {
        return ok;
    }
    // The one queue of the chosen family, at index 0, since queueCount is 1.
    vkGetDeviceQueue(vk.device, vk.queue_family, 0, &vk.queue);

    // Room for 64 combined image-sampler sets, one per texture including the font.
    VkDescriptorPoolSize pool_size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 64};
    VkDescriptorPoolCreateInfo pool_info{};
    pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // This flag lets single sets be freed back to the pool, so textures can be released one at a
    // time.
    pool_info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    pool_info.maxSets = 64;
    pool_info.poolSizeCount = 1;
    pool_info.pPoolSizes = &pool_size;
    return vk_ok(vkCreateDescriptorPool(vk.device, &pool_info, nullptr, &vk.descriptor_pool),
                 "creating a descriptor pool");
}

// FIFO: every frame reaches the screen at a refresh, none is dropped or torn.
Status create_swapchain(VulkanWindow& vk, GLFWwindow* window) {
    vk.wd.Surface = vk.surface;
    // In order of preference, both in sRGB non-linear colour space; the toolkit's helper picks the
    // first the surface supports.
    const VkFormat formats[] = {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};
    vk.wd.SurfaceFormat =
        ImGui_ImplVulkanH_SelectSurfaceFormat(vk.physical, vk.surface, formats, 2, VK_COLORSPACE_SRGB_NONLINEAR_KHR);
    vk.wd.PresentMode = VK_PRESENT_MODE_FIFO_KHR;
    int width = 0, height = 0;
    // The framebuffer size in pixels, which on scaled displays can differ from the window size
    // given in options.
    glfwGetFramebufferSize(window, &width, &height);
    ImGui_ImplVulkanH_CreateOrResizeWindow(vk.instance, vk.physical, vk.device, &vk.wd, vk.queue_family, nullptr, width,
                                           height, vk.min_image_count);
    // The helper reports failure only through check_vk, so an empty swap-chain handle is the test
    // here.
    if (vk.wd.Swapchain == VK_NULL_HANDLE) return std::unexpected("cannot create the swap chain");
    return {};
}

void create_imgui_context() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // With no file names the toolkit neither loads nor saves its layout or log files.
    ImGui::GetIO().IniFilename = nullptr;  // the program keeps its own files
    ImGui::GetIO().LogFilename = nullptr;
}

// Our callbacks go in first: the toolkit's backend chains to them.
void install_input_callbacks(GLFWwindow* window) {
    glfwSetDropCallback(window, on_drop);
    glfwSetCursorPosCallback(window, on_cursor);
    glfwSetMouseButtonCallback(window, on_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetCursorEnterCallback(window, on_enter);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetFramebufferSizeCallback(window, on_size);
    glfwSetWindowRefreshCallback(window, on_refresh);
}

Status start_imgui_backends(VulkanWindow& vk, GLFWwindow* window) {
    // Passing true makes the GLFW backend install its own callbacks over ours and forward each
    // event to them; installed the other way round, ours would replace the toolkit's and it would
    // get no input.
    ImGui_ImplGlfw_InitForVulkan(window, true);
    ImGui_ImplVulkan_InitInfo init{};
    init.Instance = vk.instance;
    init.PhysicalDevice = vk.physical;
    init.Device = vk.device;
    init.QueueFamily = vk.queue_family;
    init.Queue = vk.queue;
    init.DescriptorPool = vk.descriptor_pool;
    init.MinImageCount = vk.min_image_count;
    // Taken from the swap chain just built, so create_swapchain must run before this.
    init.ImageCount = vk.wd.ImageCount;
    init.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    // Errors inside the toolkit's Vulkan code are only remembered in last_vk_error, not returned.
    init.CheckVkResultFn = check_vk;
    // The toolkit draws inside the swap chain's render pass, which render_frame begins.
    if (!ImGui_ImplVulkan_Init(&init, vk.wd.RenderPass)) return std::unexpected("cannot set up drawing");
    return {};
}

// --- Each frame -------------------------------------------------------------------------

void resize_swapchain_if_needed(VulkanWindow& vk, GLFWwindow* window) {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    // Nothing to do when the size is unchanged and no rebuild was asked for.
    if (!vk.rebuild && width == vk.wd.Width && height == vk.wd.Height) return;
    // A zero size means the window is minimised; the rebuild flag stays set so the swap chain is
    // rebuilt once the window has a size again.
    if (width <= 0 || height <= 0) return;
    ImGui_ImplVulkan_SetMinImageCount(vk.min_image_count);
    ImGui_ImplVulkanH_CreateOrResizeWindow(vk.instance, vk.physical, vk.device, &vk.wd, vk.queue_family, nullptr, width,
                                           height, vk.min_image_count);
    // Image indices restart on a new swap chain.
    vk.wd.FrameIndex = 0;
    vk.rebuild = false;
}

// Acquires the next swap-chain image, records the draw data into its command
// buffer and submits it; false if nothing was submitted.
bool render_frame(VulkanWindow& vk, ImDrawData* draw_data) {
    ImGui_ImplVulkanH_Window* wd = &vk.wd;
    VkSemaphore acquired = wd->FrameSemaphores[wd->SemaphoreIndex].ImageAcquiredSemaphore;
    VkSemaphore rendered = wd->FrameSemaphores[wd->SemaphoreIndex].RenderCompleteSemaphore;
    VkResult result =
        vkAcquireNextImageKHR(vk.device, wd->Swapchain, UINT64_MAX, acquired, VK_NULL_HANDLE, &wd->FrameIndex);
    // A suboptimal image can still be drawn and presented this frame, with a rebuild on the next
    // one; an out-of-date image cannot, so nothing is submitted.
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR) {
        vk.rebuild = true;
        if (result == VK_ERROR_OUT_OF_DATE_KHR) return false;
    } else if (result != VK_SUCCESS) {
        return false;
    }

    ImGui_ImplVulkanH_Frame* fd = &wd->Frames[wd->FrameIndex];
    // The fence guards this image's command buffer; the previous submission using it must finish
    // before its pool is reset and rerecorded.
    vkWaitForFences(vk.device, 1, &fd->Fence, VK_TRUE, UINT64_MAX);
    vkResetFences(vk.device, 1, &fd->Fence);
    vkResetCommandPool(vk.device, fd->CommandPool, 0);
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(fd->CommandBuffer, &begin);
    // Called before the render pass begins, because texture copies must be recorded outside a
    // render pass.
    record_texture_copies(fd->CommandBuffer);
    VkRenderPassBeginInfo pass{};
    pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    pass.renderPass = wd->RenderPass;
    pass.framebuffer = fd->Framebuffer;
    pass.renderArea.extent.width = static_cast<std::uint32_t>(wd->Width);
    pass.renderArea.extent.height = static_cast<std::uint32_t>(wd->Height);
    pass.clearValueCount = 1;
    pass.pClearValues = &wd->ClearValue;
    vkCmdBeginRenderPass(fd->CommandBuffer, &pass, VK_SUBPASS_CONTENTS_INLINE);
    // draw_texture's callbacks run during RenderDrawData and bind each texture's descriptor set
    // into this buffer; the buffer is cleared again straight after.
    set_recording_command_buffer(fd->CommandBuffer);
    ImGui_ImplVulkan_RenderDrawData(draw_data, fd->CommandBuffer);
    set_recording_command_buffer(nullptr);
    vkCmdEndRenderPass(fd->CommandBuffer);
    vkEndCommandBuffer(fd->CommandBuffer);

    // Only the colour writes wait for the acquired image; earlier stages, and the texture copies,
    // may start before it is ready.
    VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &acquired;
    submit.pWaitDstStageMask = &wait_stage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &fd->CommandBuffer;
    submit.signalSemaphoreCount = 1;
    // Present waits on this semaphore, so the image goes on screen only once drawing is done.
    submit.pSignalSemaphores = &rendered;
    return vkQueueSubmit(vk.queue, 1, &submit, fd->Fence) == VK_SUCCESS;
}

// Presents the rendered image, then waits until the GPU is done with it:
// one frame in flight, so the next frame is built only after this one is drawn.
// Presents the submitted frame; false if the swap chain did not take it.
bool present_frame(VulkanWindow& vk) {
    ImGui_ImplVulkanH_Window* wd = &vk.wd;
    VkSemaphore rendered = wd->FrameSemaphores[wd->SemaphoreIndex].RenderCompleteSemaphore;
    VkPresentInfoKHR present{};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &rendered;
    present.swapchainCount = 1;
    present.pSwapchains = &wd->Swapchain;
    present.pImageIndices = &wd->FrameIndex;
    const VkResult result = vkQueuePresentKHR(vk.queue, &present);
    // The frame is still counted as shown when suboptimal, but the swap chain is rebuilt before
    // the next one.
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR) vk.rebuild = true;
    // The semaphore pair advances each frame, wrapping at the image count: with 3 images it cycles
    // 0, 1, 2, 0.
    wd->SemaphoreIndex = (wd->SemaphoreIndex + 1) % wd->ImageCount;
    // Waiting on the fence of the frame just submitted keeps one frame in flight, so textures
    // replaced or released before the next frame are no longer in use by the GPU.
    vkWaitForFences(vk.device, 1, &wd->Frames[wd->FrameIndex].Fence, VK_TRUE, UINT64_MAX);
    return result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR;
}

// --- Clean-up, in reverse ---------------------------------------------------------------

void stop_imgui() {
    // Textures, then the nearest-sampling objects, as vulkan_textures.hpp asks, both before the
    // toolkit's Vulkan backend shuts down.
    release_textures_except({});
    release_sampling_objects();
    // Each backend is shut down only if it was started, since init can fail after the context
    // exists but before the backends start.
    if (ImGui::GetIO().BackendRendererUserData) ImGui_ImplVulkan_Shutdown();
    if (ImGui::GetIO().BackendPlatformUserData) ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
}

void destroy_vulkan(VulkanWindow& vk) {
    if (vk.device) {
        // The swap chain goes with the surface it was made for.
        if (vk.wd.Swapchain) ImGui_ImplVulkanH_DestroyWindow(vk.instance, vk.device, &vk.wd, nullptr);
        if (vk.descriptor_pool) vkDestroyDescriptorPool(vk.device, vk.descriptor_pool, nullptr);
        vkDestroyDevice(vk.device, nullptr);
    } else if (vk.surface) {
        // Without a device the swap-chain helper never ran, so the surface is destroyed here
        // directly.
        vkDestroySurfaceKHR(vk.instance, vk.surface, nullptr);
    }
    // The instance goes last, after the surface and device made from it.
    if (vk.instance) vkDestroyInstance(vk.instance, nullptr);
}

}  // namespace

std::expected<std::unique_ptr<Window>, std::string> Window::open(const WindowOptions& options) {
    std::unique_ptr<Window> window(new Window());
    // On failure the half-built window is dropped here, and its destructor frees whatever init had
    // already made.
    if (auto ok = window->init(options); !ok) return std::unexpected(ok.error());
    return window;
}

std::expected<void, std::string> Window::init(const WindowOptions& options) {
    if (auto ok = start_glfw(); !ok) return ok;
    // Set straight away, so glfwTerminate runs even if a later step fails.
    glfw_ready_ = true;
    auto native = create_native_window(options);
    if (!native) return std::unexpected(native.error());
    window_ = *native;

    vk_ = std::make_unique<VulkanWindow>();
    if (auto ok = create_instance(*vk_, options.app_name); !ok) return ok;
    if (auto ok = create_surface(*vk_, window_); !ok) return ok;
    if (auto ok = pick_device(*vk_); !ok) return ok;
    if (auto ok = create_device(*vk_); !ok) return ok;
    if (auto ok = create_swapchain(*vk_, window_); !ok) return ok;

    create_imgui_context();
    // Set before the backends start so stop_imgui runs on failure; it checks which backends exist.
    imgui_ready_ = true;
    install_input_callbacks(window_);
    if (auto ok = start_imgui_backends(*vk_, window_); !ok) return ok;
    // The window appears only once it can be drawn, avoiding a blank frame.
    glfwShowWindow(window_);
    return {};
}

Window::~Window() {
    // No Vulkan object may be destroyed while the GPU still uses it, so everything waits here
    // first.
    if (vk_ && vk_->device) vkDeviceWaitIdle(vk_->device);
    if (imgui_ready_) stop_imgui();
    if (vk_) destroy_vulkan(*vk_);
    if (window_) glfwDestroyWindow(window_);
    if (glfw_ready_) glfwTerminate();
}

std::expected<void, std::string> Window::upload_fonts() {
    VulkanWindow& vk = *vk_;
    // Borrows the current frame's command buffer; it must run before the first frame, when no
    // submission uses that pool.
    ImGui_ImplVulkanH_Frame& frame = vk.wd.Frames[vk.wd.FrameIndex];
    if (auto ok = vk_ok(vkResetCommandPool(vk.device, frame.CommandPool, 0), "preparing the font upload"); !ok)
        return ok;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(frame.CommandBuffer, &begin);
    if (!ImGui_ImplVulkan_CreateFontsTexture(frame.CommandBuffer)) return std::unexpected("cannot build the fonts");
    vkEndCommandBuffer(frame.CommandBuffer);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &frame.CommandBuffer;
    if (auto ok = vk_ok(vkQueueSubmit(vk.queue, 1, &submit, VK_NULL_HANDLE), "uploading the fonts"); !ok) return ok;
    // The upload has no fence, so the device is waited on before the toolkit frees its staging
    // objects.
    vkDeviceWaitIdle(vk.device);
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    return {};
}

void Window::set_clear_colour(float r, float g, float b) {
    vk_->wd.ClearValue.color.float32[0] = r;
    vk_->wd.ClearValue.color.float32[1] = g;
    vk_->wd.ClearValue.color.float32[2] = b;
    // Alpha is always 1, so the cleared background is opaque.
    vk_->wd.ClearValue.color.float32[3] = 1.0f;
}

bool Window::should_close() const { return glfwWindowShouldClose(window_); }

void Window::wait(const RepaintRequest& request) {
    if (input_arrived) {
        input_arrived = false;
        // After any input, three more frames are polled without blocking, so hover and release
        // states settle: one call sets 3 and runs with 2 left, and the fourth call falls back to
        // the request.
        settle_frames_ = 3;
    }
    if (settle_frames_ > 0) {
        --settle_frames_;
        glfwPollEvents();
    } else {
        switch (request.when) {
            case RepaintRequest::When::Immediately: glfwPollEvents(); break;
            // Blocks for at most after_seconds, returning earlier if an event arrives.
            case RepaintRequest::When::After: glfwWaitEventsTimeout(request.after_seconds); break;
            case RepaintRequest::When::OnInput: glfwWaitEvents(); break;
        }
    }
    // A minimised window has nothing to draw; wait until it comes back.
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    // The loop also ends when a close is requested, so a minimised window can still be closed.
    while ((width == 0 || height == 0) && !glfwWindowShouldClose(window_)) {
        glfwWaitEvents();
        glfwGetFramebufferSize(window_, &width, &height);
    }
}

FrameInput Window::begin_frame() {
    frame_log::frame_begun();
    // Runs before the toolkit's new frame, so this frame is built for the current swap-chain size.
    resize_swapchain_if_needed(*vk_, window_);
    ImGui_ImplVulkan_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    FrameInput input;
    input.dropped_files = std::move(dropped_paths);
    // A moved-from vector is only valid but unspecified, so it is cleared to make sure the next
    // frame starts with no drops.
    dropped_paths.clear();
    input.frame_seconds = ImGui::GetIO().DeltaTime;
    // Whether the previous end_frame got its image on screen.
    input.previous_frame_shown = last_frame_shown_;
    return input;
}

void Window::end_frame() {
    ImGui::Render();
    frame_log::frame_built();
    ImDrawData* draw_data = ImGui::GetDrawData();
    // Assumed not shown until present succeeds, so every early return below reports a dropped or
    // skipped frame.
    last_frame_shown_ = false;
    // A zero-size display, as when minimised, has nothing to render.
    if (draw_data->DisplaySize.x <= 0.0f || draw_data->DisplaySize.y <= 0.0f) return;
    if (!render_frame(*vk_, draw_data)) {
        frame_log::frame_dropped();
        return;
    }
    // present_frame returns only after the GPU has finished this frame.
    last_frame_shown_ = present_frame(*vk_);
    if (last_frame_shown_) {
        frame_log::frame_presented();
    } else {
        frame_log::frame_dropped();
    }
}

}  // namespace glint::desktop
