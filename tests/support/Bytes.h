#pragma once

#include <string>
#include <string_view>

#include "platform/Hex.h"

namespace dvel {

// Bytes written as hexadecimal pairs separated by blanks: "52 53 30 32" gives "RS02".
inline std::string Hex(std::string_view text) {
  return FromHex(text, " \n").value();
}

}  // namespace dvel
