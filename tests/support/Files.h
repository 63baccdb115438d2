#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace dvel {

// The bytes of a file as a test sees them, read past the core's file system (a test's faulty one
// neither counts nor fails these reads); "" when the file cannot be read.
inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace dvel
