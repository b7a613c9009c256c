#pragma once

#include <cstdint>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"

namespace glint::pack {

// How many bytes this process can still expect to get: the least of the
// system's available memory (swap left out), the control group's remaining allowance and
// the address-space and data limits. Without any of these, the largest value.
std::uint64_t available_memory();

// A buffer of `size` bytes (zeroed), or an error instead of an abort when
// the allocation fails.
Result<Bytes> allocate_bytes(std::uint64_t size);

// Room for `size` bytes in `buffer`, or an error when that fails.
Result<void> reserve_bytes(Bytes& buffer, std::uint64_t size);

// Asks for large pages behind the buffer's untouched capacity: faulting in
// a GiB of fresh small pages costs more than hashing it. Only a hint.
void prefer_huge_pages(Bytes& buffer);
// The same for `length` untouched bytes at `begin`.
void prefer_huge_pages(std::uint8_t* begin, std::size_t length);

}  // namespace glint::pack
