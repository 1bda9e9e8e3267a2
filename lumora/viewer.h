#pragma once

#include <cstdint>

uint16_t viewdoc(void);
