#include "device/SimulatorState.h"

#include <algorithm>
#include <string>

#include "device/HandheldPath.h"
#include "platform/AtomicFile.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

// The first word of a state file; "" when it is missing or cannot be read.
std::string ReadWord(const fs::path& folder, const char* name) {
  std::string text;
  try {
    text = ReadFileStart(folder / kSimulatorStateFolder / name, 64);
  } catch (const FileError&) {
    return {};
  }
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  return std::string(first, std::find_if(first, text.end(), blank));
}

void WriteWord(const fs::path& folder, const char* name, const std::string& word) {
  const fs::path dir = folder / kSimulatorStateFolder;
  CreateDirectories(dir);
  WriteFileAtomically(dir / name, word + "\n");
}

}  // namespace

bool InCradle(const fs::path& folder) {
  return ReadWord(folder, "cradle") != "out";
}
void SetInCradle(const fs::path& folder, bool in) {
  WriteWord(folder, "cradle", in ? "in" : "out");
}
bool AppRunning(const fs::path& folder) {
  return ReadWord(folder, "app") == "running";
}
void SetAppRunning(const fs::path& folder, bool running) {
  WriteWord(folder, "app", running ? "running" : "closed");
}

}  // namespace dvel
