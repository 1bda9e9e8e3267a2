#pragma once

#include <cstdint>

// Shows the current pair's document until the reader leaves it; returns
// 27 (Esc), 0x3F00 (F5 or the left button) or 0x4000 (F6 or the right).
uint16_t viewdoc(void);
