// Bytes as base64, for what the web pages carry inside themselves.
#pragma once

#include <string>
#include <string_view>

namespace drift {

std::string base64(std::string_view in);

} // namespace drift
