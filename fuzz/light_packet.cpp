// Light packets as a camera might deliver them: any bytes, split into a
// sequence of packets pushed into one receiver. With the first byte odd,
// each packet's check is rewritten first so the fuzzer reaches the header
// and symbol handling behind the CRC.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codes/crc32c.hpp"
#include "glint/base/byte_order.hpp"
#include "glint/codes/light_packet.hpp"
#include "glint/codes/light_receiver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    bool reseal = (data[0] & 1) != 0;
    glint::ByteView rest(data + 1, size - 1);
    glint::codes::LightReceiver receiver;
    while (rest.size() >= 2) {
        std::size_t length = std::min<std::size_t>((std::size_t{rest[0]} << 8 | rest[1]), rest.size() - 2);
        glint::Bytes packet(rest.begin() + 2, rest.begin() + 2 + static_cast<std::ptrdiff_t>(length));
        rest = rest.subspan(2 + length);
        if (reseal && packet.size() >= 10) {
            std::size_t checked = packet.size() - 4;
            glint::byte_order::store_le(packet.data() + checked,
                                        glint::codes::crc32c(glint::ByteView(packet).first(checked)), 4);
        }
        (void)glint::codes::parse_packet(packet);
        (void)receiver.push(packet);
        (void)receiver.progress();
        (void)receiver.grid_hint();
    }
    return 0;
}
