// Named images drawn with Dear ImGui's Vulkan renderer (compiled on its own
// from the sources Debian ships).
#include "window/vulkan_textures.hpp"

#include <cstddef>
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
// Only sizeof(RendererData) bytes are copied from the renderer's block, so each member must keep
// the renderer's order and type; changing one shifts every member after it. This file reads the
// render pass, pipeline flags, set and pipeline layouts, subpass and both shader modules.
struct RendererData {
    ImGui_ImplVulkan_InitInfo VulkanInitInfo;
    VkRenderPass RenderPass;
    VkDeviceSize BufferMemoryAlignment;
    VkPipelineCreateFlags PipelineCreateFlags;
    VkDescriptorSetLayout DescriptorSetLayout;
    VkPipelineLayout PipelineLayout;
    VkDescriptorSet DescriptorSet;
    VkPipeline Pipeline;
    std::uint32_t Subpass;
    VkShaderModule ShaderModuleVert;
    VkShaderModule ShaderModuleFrag;
};

// A copy of the renderer's data; nothing before the renderer is set up.
std::optional<RendererData> renderer_data() {
    // The renderer stores its data in ImGui's IO once it is set up. Without a context or that data
    // there is no device to use, and every public function here then does nothing or fails.
    if (!ImGui::GetCurrentContext()) return std::nullopt;
    const void* data = ImGui::GetIO().BackendRendererUserData;
    if (!data) return std::nullopt;
    // Each call copies afresh, so the handles are read as they stand at that moment.
    RendererData copy;
    std::memcpy(&copy, data, sizeof copy);
    return copy;
}

std::uint32_t memory_type(VkPhysicalDevice physical, VkMemoryPropertyFlags properties, std::uint32_t type_bits) {
    VkPhysicalDeviceMemoryProperties available;
    vkGetPhysicalDeviceMemoryProperties(physical, &available);
    // Returns the first memory type that has every requested property and that type_bits allows.
    // With types 1 and 2 both suitable and bits 0b0110, it picks 1; 0xFFFFFFFF means none was
    // found.
    for (std::uint32_t i = 0; i < available.memoryTypeCount; ++i) {
        if ((available.memoryTypes[i].propertyFlags & properties) == properties && (type_bits & (1u << i))) return i;
    }
    return 0xFFFFFFFF;
}

// The command buffer the draw callbacks record into. It must be set before the renderer records
// the draw data; while it is null, the callbacks bind nothing.
VkCommandBuffer recording = VK_NULL_HANDLE;

// Nearest sampling needs its own immutable sampler, so its own set layout,
// pipeline layout and pipeline; the pipeline is the renderer's own (same
// shaders, vertex format, blending and dynamic state) with that layout.
struct NearestObjects {
    // These are created in this order, each needing the one before it, and live until
    // release_sampling_objects.
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
};
NearestObjects nearest;

// Builds a copy of the renderer's pipeline that differs only in its layout, so ImGui's vertices,
// blending and dynamic viewport and scissor behave as they do in the renderer. It needs
// nearest.layout to exist already. Its render pass and subpass are the renderer's, which keeps it
// compatible with the pass it draws in.
bool create_nearest_pipeline(const RendererData& renderer) {
    const ImGui_ImplVulkan_InitInfo& v = renderer.VulkanInitInfo;
    VkPipelineShaderStageCreateInfo stage[2] = {};
    stage[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stage[0].module = renderer.ShaderModuleVert;
    stage[0].pName = "main";
    stage[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stage[1].module = renderer.ShaderModuleFrag;
    stage[1].pName = "main";

    VkVertexInputBindingDescription binding{};
    binding.stride = sizeof(ImDrawVert);
    binding.inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
    VkVertexInputAttributeDescription attributes[3] = {};
    // Locations 0, 1 and 2 take ImDrawVert's position, texture coordinate and colour, all from
    // binding 0, with the colour read as four normalised bytes.
    attributes[0] = {0, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<std::uint32_t>(offsetof(ImDrawVert, pos))};
    attributes[1] = {1, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<std::uint32_t>(offsetof(ImDrawVert, uv))};
    attributes[2] = {2, 0, VK_FORMAT_R8G8B8A8_UNORM, static_cast<std::uint32_t>(offsetof(ImDrawVert, col))};
    VkPipelineVertexInputStateCreateInfo vertex_info{};
    vertex_info.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertex_info.vertexBindingDescriptionCount = 1;
    vertex_info.pVertexBindingDescriptions = &binding;
    vertex_info.vertexAttributeDescriptionCount = 3;
    vertex_info.pVertexAttributeDescriptions = attributes;

    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // The sample count must match the render pass; zero means the renderer was given no count,
    // which is treated as one sample.
    multisample.rasterizationSamples = v.MSAASamples != 0 ? v.MSAASamples : VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blend_attachment{};
    blend_attachment.blendEnable = VK_TRUE;
    blend_attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blend_attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend_attachment.colorBlendOp = VK_BLEND_OP_ADD;
    blend_attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blend_attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend_attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    blend_attachment.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    // Left zeroed, so there is no depth or stencil test.
    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    blend.pAttachments = &blend_attachment;
    // Viewport and scissor come from the command buffer, so the renderer's per-command clip
    // rectangles also apply to this pipeline.
    const VkDynamicState dynamic_states[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.flags = renderer.PipelineCreateFlags;
    info.stageCount = 2;
    info.pStages = stage;
    info.pVertexInputState = &vertex_info;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = nearest.layout;
    info.renderPass = renderer.RenderPass;
    info.subpass = renderer.Subpass;
    return vkCreateGraphicsPipelines(v.Device, v.PipelineCache, 1, &info, v.Allocator, &nearest.pipeline) == VK_SUCCESS;
}

// Made on first use; false if the device cannot make them.
bool ensure_nearest_objects(const RendererData& renderer) {
    // Each object has its own null check, so a call made after a partial failure resumes at the
    // first missing object instead of remaking the rest.
    if (nearest.pipeline != VK_NULL_HANDLE) return true;
    const ImGui_ImplVulkan_InitInfo& v = renderer.VulkanInitInfo;
    // The pipeline reuses the renderer's shader modules; without them there is nothing to build it
    // from.
    if (renderer.ShaderModuleVert == VK_NULL_HANDLE || renderer.ShaderModuleFrag == VK_NULL_HANDLE) return false;
    if (nearest.sampler == VK_NULL_HANDLE) {
        VkSamplerCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        info.magFilter = VK_FILTER_NEAREST;
        info.minFilter = VK_FILTER_NEAREST;
        info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
        info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.minLod = -1000;
        info.maxLod = 1000;
        info.maxAnisotropy = 1.0f;
        if (vkCreateSampler(v.Device, &info, v.Allocator, &nearest.sampler) != VK_SUCCESS) return false;
    }
    if (nearest.set_layout == VK_NULL_HANDLE) {
        VkDescriptorSetLayoutBinding binding{};
        binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        binding.descriptorCount = 1;
        binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
        // The sampler is baked into the layout, so writes to these descriptor sets name only an
        // image view, as upload_texture's write does.
        binding.pImmutableSamplers = &nearest.sampler;
        VkDescriptorSetLayoutCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        info.bindingCount = 1;
        info.pBindings = &binding;
        if (vkCreateDescriptorSetLayout(v.Device, &info, v.Allocator, &nearest.set_layout) != VK_SUCCESS) return false;
    }
    if (nearest.layout == VK_NULL_HANDLE) {
        // The same push constants as the renderer's layout: scale and translation.
        VkPushConstantRange push{};
        push.stageFlags = VK_SHADER_STAGE_VERTEX_BIT;
        // Sixteen bytes: the two-float scale at offset 0 and the two-float translation at offset
        // 8, which bind_nearest_callback pushes.
        push.size = sizeof(float) * 4;
        VkPipelineLayoutCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        info.setLayoutCount = 1;
        info.pSetLayouts = &nearest.set_layout;
        info.pushConstantRangeCount = 1;
        info.pPushConstantRanges = &push;
        if (vkCreatePipelineLayout(v.Device, &info, v.Allocator, &nearest.layout) != VK_SUCCESS) return false;
    }
    return create_nearest_pipeline(renderer);
}

void bind_callback(const ImDrawList*, const ImDrawCmd* command) {
    // Smooth images draw with the renderer's pipeline still bound. Only the texture's descriptor
    // set, carried in the command's callback data by draw_texture, is bound, using the renderer's
    // pipeline layout.
    const auto renderer = renderer_data();
    if (!renderer || recording == VK_NULL_HANDLE) return;
    VkDescriptorSet set = reinterpret_cast<VkDescriptorSet>(command->UserCallbackData);
    vkCmdBindDescriptorSets(recording, VK_PIPELINE_BIND_POINT_GRAPHICS, renderer->PipelineLayout, 0, 1, &set, 0,
                            nullptr);
}

// Switches to the nearest pipeline for one image; the renderer's own state
// comes back with the reset callback after it.
void bind_nearest_callback(const ImDrawList*, const ImDrawCmd* command) {
    const ImDrawData* draw_data = ImGui::GetDrawData();
    if (recording == VK_NULL_HANDLE || nearest.pipeline == VK_NULL_HANDLE || !draw_data) return;
    VkDescriptorSet set = reinterpret_cast<VkDescriptorSet>(command->UserCallbackData);
    vkCmdBindPipeline(recording, VK_PIPELINE_BIND_POINT_GRAPHICS, nearest.pipeline);
    vkCmdBindDescriptorSets(recording, VK_PIPELINE_BIND_POINT_GRAPHICS, nearest.layout, 0, 1, &set, 0, nullptr);
    // As the renderer sets them: the display rectangle onto -1..1.
    const float scale[2] = {2.0f / draw_data->DisplaySize.x, 2.0f / draw_data->DisplaySize.y};
    // Example: a 1280 × 720 display at (0, 0) gives a scale of (2/1280, 2/720) and a translation
    // of (-1, -1), so the point (640, 360) lands at (0, 0), the centre.
    const float translate[2] = {-1.0f - draw_data->DisplayPos.x * scale[0], -1.0f - draw_data->DisplayPos.y * scale[1]};
    vkCmdPushConstants(recording, nearest.layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof scale, scale);
    vkCmdPushConstants(recording, nearest.layout, VK_SHADER_STAGE_VERTEX_BIT, sizeof scale, sizeof translate,
                       translate);
}

// A host-visible buffer of `size` bytes, mapped; false (nothing left behind) if it cannot be made.
bool create_staging(const ImGui_ImplVulkan_InitInfo& v, VkDeviceSize size, VkBuffer& buffer, VkDeviceMemory& memory,
                    void*& mapped) {
    // The outputs are cleared first, so a failure leaves null handles for the caller to test.
    buffer = VK_NULL_HANDLE;
    memory = VK_NULL_HANDLE;
    mapped = nullptr;
    VkBufferCreateInfo buffer_info{};
    buffer_info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    buffer_info.size = size;
    buffer_info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    buffer_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(v.Device, &buffer_info, v.Allocator, &buffer) != VK_SUCCESS) {
        buffer = VK_NULL_HANDLE;
        return false;
    }
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(v.Device, buffer, &needs);
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    alloc.allocationSize = needs.size;
    // Host-coherent memory needs no flush after the memcpy into the mapping before the GPU reads
    // it.
    alloc.memoryTypeIndex =
        memory_type(v.PhysicalDevice, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                    needs.memoryTypeBits);
    // On success the memory stays mapped. upload_texture unmaps it at once, while
    // replace_texture_pixels keeps the mapping for later frames.
    const bool ok = alloc.memoryTypeIndex != 0xFFFFFFFF &&
                    vkAllocateMemory(v.Device, &alloc, v.Allocator, &memory) == VK_SUCCESS &&
                    vkBindBufferMemory(v.Device, buffer, memory, 0) == VK_SUCCESS &&
                    vkMapMemory(v.Device, memory, 0, size, 0, &mapped) == VK_SUCCESS;
    if (!ok) {
        // The buffer always exists by this point, because a failed creation returned earlier; the
        // memory is freed only if allocation got that far.
        vkDestroyBuffer(v.Device, buffer, v.Allocator);
        if (memory) vkFreeMemory(v.Device, memory, v.Allocator);
        buffer = VK_NULL_HANDLE;
        memory = VK_NULL_HANDLE;
        mapped = nullptr;
    }
    return ok;
}

// A one-off command buffer on its own pool, submitted and waited for.
class OneTimeCommands {
public:
    // Stops at the first failing step and leaves ok_ false. submit_and_wait then refuses to
    // submit, and the destructor frees whatever pool was made.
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
        // Destroying the pool also frees the command buffer allocated from it.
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
        // There is no fence. Waiting for the whole queue to go idle also waits for frames already
        // submitted, which is what lets store_texture release a replaced texture straight after an
        // upload.
        return vkQueueWaitIdle(v_.Queue) == VK_SUCCESS;
    }

private:
    // A reference to the caller's init info, which must outlive this object.
    const ImGui_ImplVulkan_InitInfo& v_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkCommandBuffer buffer_ = VK_NULL_HANDLE;
    bool ok_ = false;
};

void transition(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags src_access,
                VkAccessFlags dst_access, VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = src_access;
    barrier.dstAccessMask = dst_access;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // Ignored queue families mean no ownership transfer. The barrier covers the single mip level
    // and single layer that every texture here has.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    barrier.subresourceRange.levelCount = 1;
    barrier.subresourceRange.layerCount = 1;
    vkCmdPipelineBarrier(commands, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// Records the copy of `staging` into `image`, with the layout changes on either side.
void record_upload(VkCommandBuffer commands, VkBuffer staging, VkImage image, VkExtent3D extent) {
    // Starting from UNDEFINED lets the driver discard the old contents, which is fine because the
    // copy overwrites the whole image.
    transition(commands, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
               VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy region{};
    region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    region.imageSubresource.layerCount = 1;
    region.imageExtent = extent;
    vkCmdCopyBufferToImage(commands, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // The image ends ready for sampling in the fragment shader, which is the layout
    // record_pending_copy later starts from.
    transition(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
               VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
               VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

VkImageCreateInfo texture_image_info(VkFormat format, int width, int height) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    // Optimal tiling cannot be written from the host, so pixels always arrive through a buffer
    // copy; the transfer-destination usage is what allows that copy.
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return info;
}

VkImageViewCreateInfo texture_view_info(VkImage image, VkFormat format, PixelLayout layout) {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    // RGBA views keep the zeroed components, which Vulkan reads as identity swizzles.
    if (layout == PixelLayout::Grey) {
        // One grey channel, sampled as (g, g, g, 1).
        info.components = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_R,
                           VK_COMPONENT_SWIZZLE_ONE};
    }
    info.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    info.subresourceRange.levelCount = 1;
    info.subresourceRange.layerCount = 1;
    return info;
}

}  // namespace

// The draw callbacks record into whichever buffer was set last; setting null makes them do
// nothing.
void set_recording_command_buffer(void* command_buffer) { recording = static_cast<VkCommandBuffer>(command_buffer); }

// Frees only the handles that are set, so a partly built texture from one of upload_texture's
// failure paths can be passed in. The GPU must have finished with the texture first. Without
// renderer data, nothing is freed.
void release_texture(const GpuTexture& texture) {
    const auto renderer = renderer_data();
    if (!renderer) return;
    const ImGui_ImplVulkan_InitInfo& v = renderer->VulkanInitInfo;
    if (texture.descriptor_set) {
        VkDescriptorSet set = static_cast<VkDescriptorSet>(texture.descriptor_set);
        // This returns a single set to the renderer's pool, which Vulkan allows only for pools
        // created with the free-descriptor-set flag.
        vkFreeDescriptorSets(v.Device, v.DescriptorPool, 1, &set);
    }
    // The view goes before the image it views, and the image goes before the memory bound to it.
    if (texture.view) vkDestroyImageView(v.Device, reinterpret_cast<VkImageView>(texture.view), v.Allocator);
    if (texture.image) vkDestroyImage(v.Device, reinterpret_cast<VkImage>(texture.image), v.Allocator);
    if (texture.memory) vkFreeMemory(v.Device, reinterpret_cast<VkDeviceMemory>(texture.memory), v.Allocator);
    if (texture.staging) vkDestroyBuffer(v.Device, reinterpret_cast<VkBuffer>(texture.staging), v.Allocator);
    if (texture.staging_memory) {
        // Freeing memory that is still mapped also ends the mapping that replace_texture_pixels
        // keeps.
        vkFreeMemory(v.Device, reinterpret_cast<VkDeviceMemory>(texture.staging_memory), v.Allocator);
    }
}

void release_sampling_objects() {
    const auto renderer = renderer_data();
    if (!renderer) return;
    const ImGui_ImplVulkan_InitInfo& v = renderer->VulkanInitInfo;
    if (nearest.pipeline) vkDestroyPipeline(v.Device, nearest.pipeline, v.Allocator);
    if (nearest.layout) vkDestroyPipelineLayout(v.Device, nearest.layout, v.Allocator);
    if (nearest.set_layout) vkDestroyDescriptorSetLayout(v.Device, nearest.set_layout, v.Allocator);
    if (nearest.sampler) vkDestroySampler(v.Device, nearest.sampler, v.Allocator);
    // Resetting the handles to null lets ensure_nearest_objects build them again on a later
    // nearest upload.
    nearest = {};
}

std::optional<GpuTexture> upload_texture(int width, int height, const std::uint8_t* pixels, Sampling sampling,
                                         PixelLayout layout) {
    const auto renderer = renderer_data();
    // Each side is capped at 16384, and the size below is computed in 64 bits: at four bytes per
    // pixel, 16384 × 16384 × 4 is 1,073,741,824 bytes.
    if (!renderer || width <= 0 || height <= 0 || width > 16384 || height > 16384 || !pixels) return std::nullopt;
    // The nearest objects are made before anything is allocated, so if they fail there is nothing
    // to free.
    if (sampling == Sampling::Nearest && !ensure_nearest_objects(*renderer)) return std::nullopt;
    const ImGui_ImplVulkan_InitInfo& v = renderer->VulkanInitInfo;
    const VkDeviceSize size =
        static_cast<VkDeviceSize>(width) * static_cast<VkDeviceSize>(height) * bytes_per_pixel(layout);
    const VkFormat format = layout == PixelLayout::Grey ? VK_FORMAT_R8_UNORM : VK_FORMAT_R8G8B8A8_UNORM;

    // Each failure path below passes this partly filled texture to release_texture, which skips
    // members not yet set.
    GpuTexture texture{width, height, sampling, layout};
    bool ok = true;
    // Records the first failure in ok and reports it, so each call can be used as a test.
    const auto check = [&](VkResult result) {
        if (result != VK_SUCCESS) ok = false;
        return ok;
    };

    const VkImageCreateInfo image_info = texture_image_info(format, width, height);
    VkImage image = VK_NULL_HANDLE;
    if (!check(vkCreateImage(v.Device, &image_info, v.Allocator, &image))) return std::nullopt;
    texture.image = reinterpret_cast<std::uint64_t>(image);

    VkMemoryRequirements image_needs;
    vkGetImageMemoryRequirements(v.Device, image, &image_needs);
    VkMemoryAllocateInfo image_alloc{};
    image_alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    image_alloc.allocationSize = image_needs.size;
    image_alloc.memoryTypeIndex =
        memory_type(v.PhysicalDevice, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, image_needs.memoryTypeBits);
    VkDeviceMemory image_memory = VK_NULL_HANDLE;
    if (image_alloc.memoryTypeIndex == 0xFFFFFFFF ||
        !check(vkAllocateMemory(v.Device, &image_alloc, v.Allocator, &image_memory)) ||
        !check(vkBindImageMemory(v.Device, image, image_memory, 0))) {
        // The memory is recorded even here so that, if allocation worked but binding failed,
        // release_texture frees it. If allocation failed, the handle is null and skipped.
        texture.memory = reinterpret_cast<std::uint64_t>(image_memory);
        release_texture(texture);
        return std::nullopt;
    }
    texture.memory = reinterpret_cast<std::uint64_t>(image_memory);

    const VkImageViewCreateInfo view_info = texture_view_info(image, format, layout);
    VkImageView view = VK_NULL_HANDLE;
    if (!check(vkCreateImageView(v.Device, &view_info, v.Allocator, &view))) {
        release_texture(texture);
        return std::nullopt;
    }
    texture.view = reinterpret_cast<std::uint64_t>(view);

    // The pixels go through a host-visible staging buffer.
    VkBuffer staging = VK_NULL_HANDLE;
    VkDeviceMemory staging_memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    if (!create_staging(v, size, staging, staging_memory, mapped)) {
        release_texture(texture);
        return std::nullopt;
    }
    // pixels must hold at least width × height × bytes_per_pixel(layout) bytes.
    std::memcpy(mapped, pixels, static_cast<std::size_t>(size));
    vkUnmapMemory(v.Device, staging_memory);

    // The copy runs on its own command buffer and blocks until the queue is idle, so the image is
    // ready for sampling when this returns.
    OneTimeCommands commands(v);
    if (commands.ok()) record_upload(commands.buffer(), staging, image, image_info.extent);
    const bool copied = commands.ok() && commands.submit_and_wait();
    // The staging buffer is released whether or not the copy worked. A texture gets a lasting
    // staging buffer only on its first replace_texture_pixels.
    vkDestroyBuffer(v.Device, staging, v.Allocator);
    vkFreeMemory(v.Device, staging_memory, v.Allocator);
    if (!copied) {
        release_texture(texture);
        return std::nullopt;
    }

    // The sampler is the set layout's own (immutable): the renderer's smooth
    // one, as for the font atlas, or the nearest one.
    VkDescriptorSetAllocateInfo set_alloc{};
    set_alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    set_alloc.descriptorPool = v.DescriptorPool;
    set_alloc.descriptorSetCount = 1;
    set_alloc.pSetLayouts = sampling == Sampling::Nearest ? &nearest.set_layout : &renderer->DescriptorSetLayout;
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

bool replace_texture_pixels(GpuTexture& texture, const std::uint8_t* pixels) {
    const auto renderer = renderer_data();
    if (!renderer || !pixels || !texture.image) return false;
    const ImGui_ImplVulkan_InitInfo& v = renderer->VulkanInitInfo;
    // The size comes from the texture's own dimensions and layout, so pixels must match the image
    // as first uploaded; store_texture checks this before calling.
    const auto size = static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height) *
                      bytes_per_pixel(texture.layout);
    // The staging buffer is made on the first replacement and stays mapped for reuse by every
    // later one.
    if (!texture.staging_pixels) {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        if (!create_staging(v, size, buffer, memory, texture.staging_pixels)) return false;
        texture.staging = reinterpret_cast<std::uint64_t>(buffer);
        texture.staging_memory = reinterpret_cast<std::uint64_t>(memory);
    }
    // Only the staging buffer changes here; the image changes when record_pending_copy runs at the
    // next frame. If pixels are replaced twice before then, only the second set is copied.
    std::memcpy(texture.staging_pixels, pixels, size);
    texture.copy_pending = true;
    return true;
}

void record_pending_copy(void* command_buffer, GpuTexture& texture) {
    // Vulkan allows no transfer commands inside a render pass, so this must be recorded before the
    // pass begins.
    if (!texture.copy_pending || !command_buffer || !texture.staging) return;
    VkCommandBuffer commands = static_cast<VkCommandBuffer>(command_buffer);
    VkImage image = reinterpret_cast<VkImage>(texture.image);
    // The previous frame's reads finished before this frame was begun (one frame in flight).
    transition(commands, image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
               VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
               VK_PIPELINE_STAGE_TRANSFER_BIT);
    // Buffer offset and row length stay zero, so the staging bytes are read tightly packed from
    // the start.
    VkBufferImageCopy region{};
    region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    region.imageSubresource.layerCount = 1;
    region.imageExtent = {static_cast<std::uint32_t>(texture.width), static_cast<std::uint32_t>(texture.height), 1};
    vkCmdCopyBufferToImage(commands, reinterpret_cast<VkBuffer>(texture.staging), image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    transition(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
               VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
               VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    // Clearing the flag stops the same pixels from being copied again on the next frame.
    texture.copy_pending = false;
}

void draw_texture(ImDrawList* list, const GpuTexture& texture, ImVec2 min, ImVec2 max) {
    if (!texture.descriptor_set) return;
    // Adds three draw-list entries: a callback that binds the texture (and, for nearest sampling,
    // its pipeline), the image quad, and ImGui's reset callback. The reset makes the renderer
    // restore its own pipeline and state for the commands that follow.
    list->AddCallback(texture.sampling == Sampling::Nearest ? bind_nearest_callback : bind_callback,
                      texture.descriptor_set);
    // The descriptor set also serves as the image's texture id.
    list->AddImage(static_cast<ImTextureID>(texture.descriptor_set), min, max);
    list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace glint::desktop
