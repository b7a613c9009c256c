#include "glint/app/deliver.hpp"

#include "glint/app/file_writes.hpp"
#include "glint/app/received_title.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/naming.hpp"
#include "glint/pack/pack.hpp"
#include "glint/pack/unpack.hpp"

namespace glint::app {

namespace {

Result<std::filesystem::path> output_or_new(const DeliverOptions& options, std::string_view default_name) {
    if (options.output) return *options.output;
    return pack::unique_path(options.here / default_name);
}

DeliveryResult save_as_file(ByteView payload, Delivery::Kind kind, Result<std::filesystem::path> chosen) {
    if (!chosen) return std::unexpected(DeliveryError{DeliveryError::Step::Write, {}, chosen.error()});
    std::filesystem::path path = std::move(*chosen);
    if (auto written = write_new_file(path, payload); !written) {
        return std::unexpected(DeliveryError{DeliveryError::Step::Write, std::move(path), written.error()});
    }
    return Delivery{.kind = kind, .path = std::move(path), .byte_count = payload.size()};
}

DeliveryResult open_pack(ByteView payload, const DeliverOptions& options) {
    auto contents = pack::read_pack(payload);
    if (!contents) return std::unexpected(DeliveryError{DeliveryError::Step::Open, {}, contents.error()});
    Delivery delivery{.byte_count = payload.size(), .title = received_title(summarise_manifest(contents->manifest))};
    if (pack::is_text_kind(contents->manifest.kind)) {
        delivery.kind = Delivery::Kind::Text;
        delivery.text = std::move(contents->payload);
        return delivery;
    }
    delivery.kind = Delivery::Kind::Files;
    auto chosen = output_or_new(options, pack::folder_name_from_title(delivery.title));
    if (!chosen) return std::unexpected(DeliveryError{DeliveryError::Step::Unpack, {}, chosen.error()});
    delivery.path = std::move(*chosen);
    // Written from the contents already read: the pack is not read twice.
    auto unpacked = pack::unpack_contents(*contents, delivery.path);
    if (!unpacked) return std::unexpected(DeliveryError{DeliveryError::Step::Unpack, delivery.path, unpacked.error()});
    delivery.file_count = contents->manifest.entries.size();
    return delivery;
}

}  // namespace

DeliveryResult deliver(ByteView payload, const DeliverOptions& options) {
    if (options.as_is) return save_as_file(payload, Delivery::Kind::AsIs, output_or_new(options, "received.bin"));
    if (lock::is_protected(payload)) {
        return save_as_file(payload, Delivery::Kind::Protected, output_or_new(options, "protected.gpsl"));
    }
    return open_pack(payload, options);
}

}  // namespace glint::app
