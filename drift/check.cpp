// Placeholder until the command is built.
#include "commands.h"

namespace drift {

int cmdcheck(const std::vector<std::string> &) {
    say("check: not built yet");
    return IOFAIL;
}

} // namespace drift
