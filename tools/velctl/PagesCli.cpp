#include "tools/velctl/PagesCli.h"

#include <cstdio>

#include "storage/rsUtils.h"

namespace dvel::velctl {

ScrambleKey ConfiguredScrambleKey(CommandContext&) {
  return kDefaultScrambleKey;
}

std::string ToCore(std::string_view utf8) {
  return WideToNarrow(Utf8ToWide(utf8));
}
std::string FromCore(std::string_view narrow) {
  return WideToUtf8(NarrowToWide(narrow));
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace dvel::velctl
