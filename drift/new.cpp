// Placeholder until the command is built.
#include "commands.h"

namespace drift {

int cmdnew(const std::vector<std::string> &) {
    say("new: not built yet");
    return IOFAIL;
}

} // namespace drift
