#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace dvel {

// Text that is not well-formed UTF-8 or UTF-16: a broken byte sequence, half a surrogate pair.
// The conversions below never put a substitute in place of what they cannot convert: a value
// stored or sent on would differ from the one given, and two different ones could become one.
class EncodingError : public Error {
 public:
  explicit EncodingError(const std::string& message) : Error(ErrorKind::kRefused, message) {}
};

bool IsWellFormedUtf8(std::string_view utf8);
bool IsWellFormedUtf16(std::u16string_view utf16);

// UTF-8 (terminal, JSON, file names, the registry files) to and from UTF-16 (the record store,
// handheld paths, Qt). Throw EncodingError for text that is not well formed.
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);

// For messages only, where the text must be shown whatever it holds: what is not well formed
// becomes U+FFFD.
std::string WideToDisplayUtf8(std::u16string_view wide);
std::u16string Utf8ToDisplayWide(std::string_view utf8);

}  // namespace dvel
