// Code page 437 and Unicode, both ways.
#pragma once

#include <string>
#include <string_view>

namespace drift {

// What each byte shows, as Unicode.
extern const char32_t cp437[256];

std::string utf8(char32_t u);
// UTF-8 text as code page 437 bytes; what it cannot hold becomes '?'.
std::string tocp437(std::string_view text);

} // namespace drift
