/*
 * Checks UTF-8 and UTF-16 text for well-formedness and converts between the two with ICU; the
 * strict conversions run the check first and throw EncodingError, then share the display
 * conversions, where ICU puts U+FFFD in place of broken sequences.
 */
#include "platform/Unicode.h"

#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace dvel {

bool IsWellFormedUtf8(std::string_view utf8) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // U8_NEXT moves i past one sequence and gives a negative c for a malformed or truncated one.
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool IsWellFormedUtf16(std::u16string_view utf16) {
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    // A trail unit reached here was not consumed as the second half of a pair; a lead needs a
    // trail right after it, and that trail is then skipped.
    if (U16_IS_TRAIL(utf16[i])) return false;
    if (U16_IS_LEAD(utf16[i])) {
      if (i + 1 == utf16.size() || !U16_IS_TRAIL(utf16[i + 1])) return false;
      ++i;
    }
  }
  return true;
}

std::u16string Utf8ToWide(std::string_view utf8) {
  if (!IsWellFormedUtf8(utf8)) throw EncodingError("the text is not well-formed UTF-8");
  return Utf8ToDisplayWide(utf8);
}

std::string WideToUtf8(std::u16string_view wide) {
  if (!IsWellFormedUtf16(wide))
    throw EncodingError("the text holds half a surrogate pair, which is no character");
  return WideToDisplayUtf8(wide);
}

std::string WideToDisplayUtf8(std::u16string_view wide) {
  std::string out;
  icu::UnicodeString(false, reinterpret_cast<const UChar*>(wide.data()),
                     static_cast<std::int32_t>(wide.size()))
      .toUTF8String(out);
  return out;
}

std::u16string Utf8ToDisplayWide(std::string_view utf8) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()),
                        static_cast<std::size_t>(u.length()));
}

}  // namespace dvel
