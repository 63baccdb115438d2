#include "user/DisplayText.h"

#include "storage/rsUtils.h"

namespace dvel {

std::string DisplayText(std::string_view utf8) {
  // What is not UTF-8 (a file name of other bytes) shows as "?" too.
  const std::u16string wide = Utf8ToDisplayWide(utf8);
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const std::u16string_view one(&wide[i], 1);
    if (IsNarrowable(one)) {
      out += WideToNarrow(one);
    } else {
      out += '?';
      // A surrogate pair is one character.
      if (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size()) ++i;
    }
  }
  return out;
}

}  // namespace dvel
