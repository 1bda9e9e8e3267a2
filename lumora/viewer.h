#pragma once

#include <cstdint>

// Shows the current pair's document until the reader leaves it; returns
// keychar(KESC), KF5 (F5 or the left button) or KF6 (F6 or the right).
// In the program's namespace: drift record links both viewers into one
// binary.
namespace lumora {
uint16_t viewdoc(void);
}
