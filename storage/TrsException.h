#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace dvel {

// Error groups of the record store; each gives its messages a fixed prefix.
enum TrsErrorGroup {
  egGetKeyValue,
  egXMLParser,
  egSetKeyValue,
  egSearchPrepare,
  egSearch,
  egOther,
};

// The record store's exception: a stored value that cannot be read or written as the type asked
// (refused), or stored data that is damaged (ErrorKind::kFile).
class TrsException : public Error {
 public:
  explicit TrsException(const std::string& message, ErrorKind kind = ErrorKind::kRefused)
      : Error(kind, message) {}
};

// A text that the number or date conversion rejects ("'x' is not a valid integer value").
class TrsConvertError : public Error {
 public:
  explicit TrsConvertError(const std::string& message) : Error(ErrorKind::kRefused, message) {}
};

// "TrsStorage get key value error:" and friends.
const char* rsErrorPrefix(TrsErrorGroup group);

// Throws TrsException with the group's prefix, one space and `text`.
[[noreturn]] void rsError(TrsErrorGroup group, std::string_view text,
                          ErrorKind kind = ErrorKind::kRefused);

// "Can't read value as <word> type." (egGetKeyValue) and "Can't write value as <word> type."
// (egSetKeyValue).
[[noreturn]] void rsReadError(std::string_view typeWord);
[[noreturn]] void rsWriteError(std::string_view typeWord);

}  // namespace dvel
