// drift import: art files in the formats of the scene made into pairs.
#pragma once

#include <string>
#include <vector>

namespace drift {

int cmdimport(const std::vector<std::string> &args);

} // namespace drift
