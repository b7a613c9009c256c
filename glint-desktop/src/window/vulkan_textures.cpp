// Named images drawn with Dear ImGui's Vulkan renderer (compiled on its own
// from the sources Debian ships).
#include "window/vulkan_textures.hpp"

#include <cstring>
#include <limits>

#include <imgui_impl_vulkan.h>

namespace glint::desktop {

namespace {

// The leading members of the renderer's private data (ImGui_ImplVulkan_Data in
// imgui_impl_vulkan.cpp), in its order. Images are drawn by the renderer's own
// pipeline, so their descriptor sets need its set layout and are bound with its
// pipeline layout, neither of which the renderer publishes.
static_assert(IMGUI_VERSION_NUM == 18600, "check RendererData against this version's imgui_impl_vulkan.cpp");
struct RendererData {
    ImGui_ImplVulkan_InitInfo VulkanInitInfo;
    VkRenderPass RenderPass;
    VkDeviceSize BufferMemoryAlignment;
    VkPipelineCreateFlags PipelineCreateFlags;
    VkDescriptorSetLayout DescriptorSetLayout;
    VkPipelineLayout PipelineLayout;
};

// A copy of the renderer's data; nothing before the renderer is set up.
std::optional<RendererData> renderer_data() {
    if (!ImGui::GetCurrentContext()) return std::nullopt;
    const void* data = ImGui::GetIO().BackendRendererUserData;
    if (!data) return std::nullopt;
    RendererData copy;
    std::memcpy(&copy, data, sizeof copy);
    return copy;
}

std::uint32_t memory_type(VkPhysicalDevice physical, VkMemoryPropertyFlags properties, std::uint32_t type_bits) {
    VkPhysicalDeviceMemoryProperties available;
    vkGetPhysicalDeviceMemoryProperties(physical, &available);
    for (std::uint32_t i = 0; i < available.memoryTypeCount; ++i) {
        if ((available.memoryTypes[i].propertyFlags & properties) == properties && (type_bits & (1u << i))) return i;
    }
    return 0xFFFFFFFF;
}

VkCommandBuffer recording = VK_NULL_HANDLE;

void bind_callback(const ImDrawList*, const ImDrawCmd* command) {
    const auto renderer = renderer_data();
    if (!renderer || recording == VK_NULL_HANDLE) return;
    VkDescriptorSet set = reinterpret_cast<VkDescriptorSet>(command->UserCallbackData);
    vkCmdBindDescriptorSets(recording, VK_PIPELINE_BIND_POINT_GRAPHICS, renderer->PipelineLayout, 0, 1, &set, 0,
                            nullptr);
}

// A one-off command buffer on its own pool, submitted and waited for.
class OneTimeCommands {
public:
    explicit OneTimeCommands(const ImGui_ImplVulkan_InitInfo& v) : v_(v) {
        VkCommandPoolCreateInfo pool_info{};
        pool_info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        pool_info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        pool_info.queueFamilyIndex = v.QueueFamily;
        if (vkCreateCommandPool(v.Device, &pool_info, v.Allocator, &pool_) != VK_SUCCESS) return;
        VkCommandBufferAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        alloc.commandPool = pool_;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        if (vkAllocateCommandBuffers(v.Device, &alloc, &buffer_) != VK_SUCCESS) return;
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        ok_ = vkBeginCommandBuffer(buffer_, &begin) == VK_SUCCESS;
    }
    ~OneTimeCommands() {
        if (pool_) vkDestroyCommandPool(v_.Device, pool_, v_.Allocator);
    }
    bool ok() const { return ok_; }
    VkCommandBuffer buffer() const { return buffer_; }
    bool submit_and_wait() {
        if (!ok_ || vkEndCommandBuffer(buffer_) != VK_SUCCESS) return false;
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &buffer_;
        if (vkQueueSubmit(v_.Queue, 1, &submit, VK_NULL_HANDLE) != VK_SUCCESS) return false;
        return vkQueueWaitIdle(v_.Queue) == VK_SUCCESS;
    }

private:
    const ImGui_ImplVulkan_InitInfo& v_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkCommandBuffer buffer_ = VK_NULL_HANDLE;
    bool ok_ = false;
};

void transition(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to,
                VkAccessFlags src_access, VkAccessFlags dst_access, VkPipelineStageFlags src_stage,
                VkPipelineStageFlags dst_stage) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = src_access;
    barrier.dstAccessMask = dst_access;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    barrier.subresourceRange.levelCount = 1;
    barrier.subresourceRange.layerCount = 1;
    vkCmdPipelineBarrier(commands, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

}  // namespace

void set_recording_command_buffer(void* command_buffer) {
    recording = static_cast<VkCommandBuffer>(command_buffer);
}

void release_texture(const GpuTexture& texture) {
    const auto renderer = renderer_data();
    if (!renderer) return;
    const ImGui_ImplVulkan_InitInfo& v = renderer->VulkanInitInfo;
    if (texture.descriptor_set) {
        VkDescriptorSet set = static_cast<VkDescriptorSet>(texture.descriptor_set);
        vkFreeDescriptorSets(v.Device, v.DescriptorPool, 1, &set);
    }
    if (texture.view) vkDestroyImageView(v.Device, reinterpret_cast<VkImageView>(texture.view), v.Allocator);
    if (texture.image) vkDestroyImage(v.Device, reinterpret_cast<VkImage>(texture.image), v.Allocator);
    if (texture.memory) vkFreeMemory(v.Device, reinterpret_cast<VkDeviceMemory>(texture.memory), v.Allocator);
}

std::optional<GpuTexture> upload_texture(int width, int height, const std::uint8_t* rgba) {
    const auto renderer = renderer_data();
    if (!renderer || width <= 0 || height <= 0 || width > 16384 || height > 16384 || !rgba) return std::nullopt;
    const ImGui_ImplVulkan_InitInfo& v = renderer->VulkanInitInfo;
    const VkDeviceSize size = static_cast<VkDeviceSize>(width) * static_cast<VkDeviceSize>(height) * 4;

    GpuTexture texture{width, height};
    bool ok = true;
    const auto check = [&](VkResult result) {
        if (result != VK_SUCCESS) ok = false;
        return ok;
    };

    VkImageCreateInfo image_info{};
    image_info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image_info.imageType = VK_IMAGE_TYPE_2D;
    image_info.format = VK_FORMAT_R8G8B8A8_UNORM;
    image_info.extent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
    image_info.mipLevels = 1;
    image_info.arrayLayers = 1;
    image_info.samples = VK_SAMPLE_COUNT_1_BIT;
    image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
    image_info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    image_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage image = VK_NULL_HANDLE;
    if (!check(vkCreateImage(v.Device, &image_info, v.Allocator, &image))) return std::nullopt;
    texture.image = reinterpret_cast<std::uint64_t>(image);

    VkMemoryRequirements image_needs;
    vkGetImageMemoryRequirements(v.Device, image, &image_needs);
    VkMemoryAllocateInfo image_alloc{};
    image_alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    image_alloc.allocationSize = image_needs.size;
    image_alloc.memoryTypeIndex = memory_type(v.PhysicalDevice, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, image_needs.memoryTypeBits);
    VkDeviceMemory image_memory = VK_NULL_HANDLE;
    if (image_alloc.memoryTypeIndex == 0xFFFFFFFF || !check(vkAllocateMemory(v.Device, &image_alloc, v.Allocator, &image_memory)) ||
        !check(vkBindImageMemory(v.Device, image, image_memory, 0))) {
        texture.memory = reinterpret_cast<std::uint64_t>(image_memory);
        release_texture(texture);
        return std::nullopt;
    }
    texture.memory = reinterpret_cast<std::uint64_t>(image_memory);

    VkImageViewCreateInfo view_info{};
    view_info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view_info.image = image;
    view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view_info.format = VK_FORMAT_R8G8B8A8_UNORM;
    view_info.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    view_info.subresourceRange.levelCount = 1;
    view_info.subresourceRange.layerCount = 1;
    VkImageView view = VK_NULL_HANDLE;
    if (!check(vkCreateImageView(v.Device, &view_info, v.Allocator, &view))) {
        release_texture(texture);
        return std::nullopt;
    }
    texture.view = reinterpret_cast<std::uint64_t>(view);

    // The pixels go through a host-visible staging buffer.
    VkBufferCreateInfo buffer_info{};
    buffer_info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    buffer_info.size = size;
    buffer_info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    buffer_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer staging = VK_NULL_HANDLE;
    VkDeviceMemory staging_memory = VK_NULL_HANDLE;
    const auto drop_staging = [&] {
        if (staging) vkDestroyBuffer(v.Device, staging, v.Allocator);
        if (staging_memory) vkFreeMemory(v.Device, staging_memory, v.Allocator);
    };
    if (!check(vkCreateBuffer(v.Device, &buffer_info, v.Allocator, &staging))) {
        release_texture(texture);
        return std::nullopt;
    }
    VkMemoryRequirements buffer_needs;
    vkGetBufferMemoryRequirements(v.Device, staging, &buffer_needs);
    VkMemoryAllocateInfo buffer_alloc{};
    buffer_alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    buffer_alloc.allocationSize = buffer_needs.size;
    buffer_alloc.memoryTypeIndex = memory_type(
        v.PhysicalDevice, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, buffer_needs.memoryTypeBits);
    void* mapped = nullptr;
    if (buffer_alloc.memoryTypeIndex == 0xFFFFFFFF ||
        !check(vkAllocateMemory(v.Device, &buffer_alloc, v.Allocator, &staging_memory)) ||
        !check(vkBindBufferMemory(v.Device, staging, staging_memory, 0)) ||
        !check(vkMapMemory(v.Device, staging_memory, 0, size, 0, &mapped))) {
        drop_staging();
        release_texture(texture);
        return std::nullopt;
    }
    std::memcpy(mapped, rgba, static_cast<std::size_t>(size));
    vkUnmapMemory(v.Device, staging_memory);

    OneTimeCommands commands(v);
    if (commands.ok()) {
        transition(commands.buffer(), image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                   VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy region{};
        region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        region.imageSubresource.layerCount = 1;
        region.imageExtent = image_info.extent;
        vkCmdCopyBufferToImage(commands.buffer(), staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        transition(commands.buffer(), image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                   VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    }
    const bool copied = commands.ok() && commands.submit_and_wait();
    drop_staging();
    if (!copied) {
        release_texture(texture);
        return std::nullopt;
    }

    // The sampler is the layout's own (immutable), as for the font atlas.
    VkDescriptorSetAllocateInfo set_alloc{};
    set_alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    set_alloc.descriptorPool = v.DescriptorPool;
    set_alloc.descriptorSetCount = 1;
    set_alloc.pSetLayouts = &renderer->DescriptorSetLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (!check(vkAllocateDescriptorSets(v.Device, &set_alloc, &set))) {
        release_texture(texture);
        return std::nullopt;
    }
    texture.descriptor_set = set;
    VkDescriptorImageInfo descriptor_image{};
    descriptor_image.imageView = view;
    descriptor_image.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &descriptor_image;
    vkUpdateDescriptorSets(v.Device, 1, &write, 0, nullptr);
    return texture;
}

void draw_texture(ImDrawList* list, const GpuTexture& texture, ImVec2 min, ImVec2 max) {
    if (!texture.descriptor_set) return;
    list->AddCallback(bind_callback, texture.descriptor_set);
    list->AddImage(static_cast<ImTextureID>(texture.descriptor_set), min, max);
    list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace glint::desktop
