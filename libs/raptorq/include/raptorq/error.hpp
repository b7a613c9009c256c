#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

namespace raptorq {

// Why the codec refused a call.
class Error {
public:
    enum class Kind : std::uint8_t {
        EmptyObject,
        TransferLengthTooLarge,
        ZeroSymbolSize,
        ZeroAlignment,
        SymbolSizeNotAligned,
        BadSymbolSize,  // make_oti: T zero, Al zero or T not a multiple of Al
        ZeroSubSymbolSize,
        SymbolSizeBelowSubSymbol,
        WorkingMemoryTooSmall,
        TooManySourceBlocks,  // more than 255
        ZeroSourceBlocks,
        ZeroSubBlocks,
        TooManySubBlocks,
        MoreBlocksThanSymbols,
        BlocksTooLarge,
        WrongOtiLength,
        ObjectLengthMismatch,
        OutOfMemory,
    };

    constexpr Error(Kind kind) : kind_(kind) {}  // NOLINT: implicit, so a Kind can be returned as an error

    Kind kind() const { return kind_; }
    // A short English description, e.g. "zero symbol size".
    std::string_view message() const;

    friend bool operator==(Error, Error) = default;

private:
    Kind kind_;
};

template <typename T>
using Result = std::expected<T, Error>;

}  // namespace raptorq
