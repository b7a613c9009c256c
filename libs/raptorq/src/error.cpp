/*
 * Maps each error kind to a fixed message.
 */
#include "raptorq/error.hpp"

namespace raptorq {

std::string_view Error::message() const {
    // Every message is a string literal, so the returned view stays valid for the whole run; the
    // constructors copy it into their exception text.
    switch (kind_) {
        case Kind::EmptyObject: return "empty object";
        case Kind::TransferLengthTooLarge: return "transfer length too large";
        case Kind::ZeroSymbolSize: return "zero symbol size";
        case Kind::ZeroAlignment: return "zero symbol alignment";
        case Kind::SymbolSizeNotAligned: return "symbol size not a multiple of the alignment";
        case Kind::BadSymbolSize: return "symbol size must be a non-zero multiple of the alignment";
        case Kind::ZeroSubSymbolSize: return "zero sub-symbol size";
        case Kind::SymbolSizeBelowSubSymbol: return "symbol size below the sub-symbol size";
        case Kind::WorkingMemoryTooSmall: return "working memory too small for the symbol size";
        case Kind::TooManySourceBlocks: return "object needs more than 255 source blocks";
        case Kind::ZeroSourceBlocks: return "zero source blocks";
        case Kind::ZeroSubBlocks: return "zero sub-blocks";
        case Kind::TooManySubBlocks: return "too many sub-blocks for the symbol size";
        case Kind::MoreBlocksThanSymbols: return "more source blocks than symbols";
        case Kind::BlocksTooLarge: return "source blocks too large for the symbol size";
        case Kind::WrongOtiLength: return "OTI must be 12 bytes";
        case Kind::ObjectLengthMismatch: return "object length differs from the transfer length";
        case Kind::OutOfMemory: return "out of memory";
    }
    // Reached only for a kind value outside the listed enumerators, such as one cast from an
    // integer.
    return "unknown error";
}

}  // namespace raptorq
