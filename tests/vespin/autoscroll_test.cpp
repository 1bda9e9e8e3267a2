// The shared auto-scroll cases on vespin's viewer.
#include "autoscroll.h"

#include "viewer.h"

using vespin::viewdoc;

using testing_support::autoscroll;

namespace {

void enter() {}

INSTANTIATE_TEST_SUITE_P(vespin, autoscroll,
                         ::testing::Values(testing_support::viewerprogram{"vespin", VESPIN, viewdoc, KESC, enter}),
                         [](const auto &i) { return std::string(i.param.name); });

} // namespace
