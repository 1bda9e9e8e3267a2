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
// A JSON string in quotes. A byte that starts no UTF-8 character is
// written as the code point of the same number, so that the string is
// always valid Unicode, or with rawbytes as the lone surrogate U+DC80 +
// byte (Python's surrogateescape), which decodes to the same bytes.
std::string jsonstring(std::string_view text, bool rawbytes = false);

} // namespace drift
