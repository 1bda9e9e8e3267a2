// The shared auto-scroll cases on lumora's viewer.
#include "autoscroll.h"

#include "viewer.h"

using lumora::viewdoc;

using testing_support::autoscroll;

namespace {

// Runs the shared suite over viewdoc, with 27 as its result for Esc; enter keeps the low byte of
// the mouse reset's result.
void enter() { mousepresent = static_cast<unsigned char>(mousereset() & 0xFF); }

INSTANTIATE_TEST_SUITE_P(lumora, autoscroll,
                         ::testing::Values(testing_support::viewerprogram{"lumora", LUMORA, viewdoc, 27, enter}),
                         [](const auto &i) { return std::string(i.param.name); });

} // namespace
