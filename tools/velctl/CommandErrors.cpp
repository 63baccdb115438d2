#include "tools/velctl/CommandErrors.h"

#include "storage/TrsStreamData.h"
#include "tools/velctl/ExitCodes.h"

namespace dvel::velctl {
namespace {

// An error velctl has worded already: what() is the lines it writes.
class WordedError : public Error {
 public:
  using Error::Error;
};

// What a message says after "velctl: ": the error's text, and the system's reason for a file the
// storage could not open on a line of its own.
std::string MessageOf(const std::exception& e) {
  std::string message = e.what();
  if (const auto* file = dynamic_cast<const TrsStreamFileError*>(&e))
    message += "\nvelctl: " + file->reason();
  return message;
}

ErrorKind KindOf(const std::exception& e) {
  const auto* error = dynamic_cast<const Error*>(&e);
  return error != nullptr ? error->kind() : ErrorKind::kFile;
}

}  // namespace

int ExitCodeOf(const std::exception& e) {
  switch (KindOf(e)) {
    case ErrorKind::kRefused:
    case ErrorKind::kCancelled:  // the request was not done
      return kExitRefused;
    case ErrorKind::kFile:
      return kExitFile;
    case ErrorKind::kNoSuchKey:
      return kExitNoSuchKey;
  }
  return kExitFile;
}

std::string ErrorLines(const std::exception& e) {
  if (dynamic_cast<const WordedError*>(&e) != nullptr) return e.what();
  return "velctl: " + MessageOf(e) + "\n";
}

void RethrowAs(ErrorKind kind, const std::string& context) {
  try {
    throw;
  } catch (const std::exception& e) {
    throw WordedError(kind, "velctl: " + context + MessageOf(e) + "\n");
  }
}

void RethrowWithContext(const std::string& context) {
  try {
    throw;
  } catch (const std::exception& e) {
    RethrowAs(KindOf(e), context);
  }
}

void RethrowInItsOwnWords() {
  try {
    throw;
  } catch (const std::exception& e) {
    throw WordedError(KindOf(e), MessageOf(e) + "\n");
  }
}

void RethrowAfter(const std::function<void()>& then) {
  const std::exception_ptr first = std::current_exception();
  try {
    then();
  } catch (const std::exception& later) {
    std::string lines;
    try {
      std::rethrow_exception(first);
    } catch (const std::exception& e) {
      lines = ErrorLines(e);
    } catch (...) {
    }
    throw WordedError(KindOf(later), lines + ErrorLines(later));
  }
  std::rethrow_exception(first);
}

}  // namespace dvel::velctl
