// A .DEB picture's body: 80x25 cells, each a code page 437 character and
// a VGA attribute.
#pragma once

#include <array>
#include <cstdint>

namespace drift {

enum : int { PAGECOLS = 80, PAGEROWS = 25, PAGEBYTES = PAGECOLS * PAGEROWS * 2 };

using page = std::array<uint8_t, PAGEBYTES>;

} // namespace drift
