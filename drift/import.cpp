// Placeholder until the command is built.
#include "commands.h"

namespace drift {

int cmdimport(const std::vector<std::string> &) {
    say("import: not built yet");
    return IOFAIL;
}

} // namespace drift
