#pragma once

#include <cstdint>

// Shows the current pair's document until the reader leaves it; returns
// 0x011B (Esc), 0x3F00 (F5, curfile already lowered by 2) or 0x4000 (F6).
uint16_t viewdoc(void);

