#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Unicode.h"

namespace dvel {

// Narrow text is Windows-1252 with all 256 byte values mapped both ways (the five bytes Windows
// leaves undefined map to the code points of the same value), so every byte sequence survives
// NarrowToWide followed by WideToNarrow unchanged.
std::u16string NarrowToWide(std::string_view narrow);

// Thrown by WideToNarrow for a character that Windows-1252 cannot hold: such a character is
// never replaced by a substitute byte. A refused value.
class CodePageError : public Error {
 public:
  CodePageError(char16_t unit, std::size_t position);
  char16_t unit() const { return unit_; }
  std::size_t position() const { return position_; }

 private:
  char16_t unit_;
  std::size_t position_;
};

std::string WideToNarrow(std::u16string_view wide);
// Writes the Windows-1252 bytes of `wide` to `out` (room for wide.size() bytes); false when a
// character has none (what was written before it is then meaningless).
bool NarrowInto(std::u16string_view wide, char* out);
// True when every character of `wide` has a Windows-1252 byte.
bool IsNarrowable(std::u16string_view wide);

// The tables behind NarrowToWide and WideToNarrow, for a decoder that converts texts inline:
// the UTF-16 code unit of each of the 256 bytes, and the byte of each of the 65536 code units
// (-1: none). Built once, on first use.
const char16_t* NarrowToWideTable();
const std::int16_t* WideToNarrowTable();

// Windows-1252 text as UTF-8 (every byte has a character, so this never fails), and back:
// EncodingError for text that is not UTF-8, CodePageError for a character Windows-1252 lacks.
std::string NarrowToUtf8(std::string_view narrow);
std::string Utf8ToNarrow(std::string_view utf8);

// The name comparison of the record store: locale-aware and case-insensitive (ICU collator of
// the user's default locale at secondary strength). Returns <0, 0 or >0.
int CompareNames(std::u16string_view a, std::u16string_view b);
bool SameName(std::u16string_view a, std::u16string_view b);
// The collator's own answer, for checks of CompareNames, which decides names made only of
// printable ASCII without it where the collator's rules allow, once a thread has compared enough
// names for that to pay (NamesOfPlainAsciiSkipCollator tells whether they allow it, and makes
// CompareNames use that order from then on).
int CompareNamesByCollator(std::u16string_view a, std::u16string_view b);
bool NamesOfPlainAsciiSkipCollator();

}  // namespace dvel
