// Placeholder until the terminal host lands: no terminal support yet.
#include "host.h"

namespace con {
host *ttyhost() { return nullptr; }
}
