#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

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

// The record store's exception: a stored value that cannot be read or written as the type asked.
class TrsException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that the number or date conversion rejects ("'x' is not a valid integer value").
class TrsConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "TrsStorage get key value error:" and friends.
const char* rsErrorPrefix(TrsErrorGroup group);

// Throws TrsException with the group's prefix, one space and `text`.
[[noreturn]] void rsError(TrsErrorGroup group, std::string_view text);

// "Can't read value as <word> type." (egGetKeyValue) and "Can't write value as <word> type."
// (egSetKeyValue).
[[noreturn]] void rsReadError(std::string_view typeWord);
[[noreturn]] void rsWriteError(std::string_view typeWord);

}  // namespace dvel
