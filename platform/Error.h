#pragma once

#include <stdexcept>
#include <string>

namespace dvel {

// What went wrong, as the one who asked can act on it. The code that throws decides: it knows
// whether the value it was given cannot be kept or the file it reads is broken.
enum class ErrorKind {
  kRefused,    // a value or request the program or its formats cannot take; nothing was changed
  kFile,       // a file that is broken, or cannot be read or written
  kNoSuchKey,  // no such key, section, value or record
  kCancelled,  // the user said no to a question the work needed
};

// The base of every error the program throws. what() is the message for the user; the windows
// and velctl show it as it is.
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

}  // namespace dvel
