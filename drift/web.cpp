// Placeholder until the command is built.
#include "commands.h"

namespace drift {

int cmdweb(const std::vector<std::string> &) {
    say("web: not built yet");
    return IOFAIL;
}

} // namespace drift
