// What the web pages carry inside themselves: bytes as base64, text
// escaped for HTML.
#pragma once

#include <string>
#include <string_view>

namespace drift {

std::string base64(std::string_view in);
// Text with &, <, > and " as character references, for element content
// and attribute values alike.
std::string htmltext(std::string_view text);

} // namespace drift
