#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace dvel::velctl {

// Runs velctl with the words after the program's name, writing to `out` and `err`; returns the
// exit code (tools/velctl/ExitCodes.h).
int RunVelctl(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace dvel::velctl
