// drift's commands at the top, each taking the words after its name, and
// what every command shares: exit codes, messages, options and files. The
// capabilities' commands are declared in their rooms.
#pragma once

#include <string>
#include <vector>

#include "shared/files.h"
#include "shared/options.h"

namespace drift {

int cmdnew(const std::vector<std::string> &args);
int cmdcheck(const std::vector<std::string> &args);
int cmdweb(const std::vector<std::string> &args);
int cmdrelay(const std::vector<std::string> &args);

} // namespace drift
