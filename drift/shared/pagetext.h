// What the web pages and the JSON drift writes carry inside themselves:
// bytes as base64, text escaped for HTML, text as a JSON string.
#pragma once

#include <string>
#include <string_view>

namespace drift {

std::string base64(std::string_view in);
// Text with &, <, > and " as character references, for element content
// and attribute values alike.
std::string htmltext(std::string_view text);
// A JSON string in quotes; a byte that starts no UTF-8 character is
// written as the code point of the same number.
std::string jsonstring(std::string_view text);
// The same, but a byte that starts no UTF-8 character is written as the
// lone surrogate U+DC80 plus the byte (Python's surrogateescape), so a
// reader that decodes it so gets the same bytes back: for file names.
std::string jsonbytes(std::string_view text);

} // namespace drift
