#pragma once

#include <cstdint>

// Shows the current pair's document until the reader leaves it; returns
// KESC (Esc), KF5 (F5, curfile already lowered by 2) or KF6 (F6).
// In the program's namespace: drift record links both viewers into one
// binary.
namespace vespin {
uint16_t viewdoc(void);
}

