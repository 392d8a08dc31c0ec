// 32-bit two's-complement reinterpretation, without relying on
// implementation-defined conversions.
#pragma once

#include <cstdint>

// The signed number whose 32-bit two's-complement pattern is value.
inline std::int32_t ToSigned32(std::uint32_t value) {
    return value <= 0x7FFFFFFFu ? static_cast<std::int32_t>(value)
                                : -static_cast<std::int32_t>(~value) - 1;
}
