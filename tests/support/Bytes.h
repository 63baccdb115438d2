#pragma once

#include <sstream>
#include <string>
#include <string_view>

namespace dvel {

// Bytes written as hexadecimal pairs separated by blanks: "52 53 30 32" gives "RS02".
inline std::string Hex(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string out;
  unsigned v = 0;
  while (in >> std::hex >> v) out.push_back(static_cast<char>(v));
  return out;
}

}  // namespace dvel
