#pragma once

#include <string>
#include <string_view>

namespace dvel {

// UTF-8 text (file names, system error texts) for a message box, whose texts are Windows-1252.
// Only for showing: a character Windows-1252 cannot hold becomes "?".
std::string DisplayText(std::string_view utf8);

}  // namespace dvel
