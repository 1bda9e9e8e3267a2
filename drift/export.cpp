// Placeholder until the command is built.
#include "commands.h"

namespace drift {

int cmdexport(const std::vector<std::string> &) {
    say("export: not built yet");
    return IOFAIL;
}

} // namespace drift
