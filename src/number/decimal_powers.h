// The powers of ten that a 64-bit integer holds, 10^0 to 10^19, exactly: the one table with which
// the number reader, the number writer and both forms of the arithmetic (extended.h) scale decimal
// digits.
#pragma once

#include <cstdint>

namespace veltra {

inline constexpr std::uint64_t kDecimalPowers[20] = {
    1u,
    10u,
    100u,
    1000u,
    10000u,
    100000u,
    1000000u,
    10000000u,
    100000000u,
    1000000000u,
    10000000000u,
    100000000000u,
    1000000000000u,
    10000000000000u,
    100000000000000u,
    1000000000000000u,
    10000000000000000u,
    100000000000000000u,
    1000000000000000000u,
    10000000000000000000u,
};

}  // namespace veltra
