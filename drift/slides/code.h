// A fenced code block's lines in colour.
#pragma once

#include <string>
#include <vector>

#include "slides/slides.h"

namespace drift {

// The code's lines (tabs expanded), each token in the theme's colour for
// what it is in lang; all in the code colour when Source-highlight does
// not know lang or lang is empty.
std::vector<glyphrow> highlightcode(const std::string &code, const std::string &lang, const theme &t);

} // namespace drift
