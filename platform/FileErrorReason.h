#pragma once

#include <string>

#include "platform/AtomicFile.h"

namespace dvel {

// What went wrong, without the file name in front, for a message that names the file itself.
inline std::string FileErrorReason(const FileError& e) {
  const std::string what = e.what();
  const std::string prefix = e.file().string() + ": ";
  return what.starts_with(prefix) ? what.substr(prefix.size()) : what;
}

}  // namespace dvel
