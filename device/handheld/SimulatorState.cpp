#include "device/handheld/SimulatorState.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "device/link/HandheldPath.h"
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
  // A symbolic link in the handheld's folder never takes a write out of it.
  CreateDirectories(dir, folder);
  // Whether a program runs or the handheld sits in its cradle is no data to keep through a
  // power cut: whole, but not flushed.
  WriteFileWithoutSync(dir / name, word + "\n", folder);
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

std::chrono::milliseconds AgentDelay(const fs::path& folder) {
  const std::string word = ReadWord(folder, "agent-delay");
  long long ms = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), ms);
  if (word.empty() || ec != std::errc() || end != word.data() + word.size() || ms < 0) {
    return kDefaultAgentDelay;
  }
  return std::chrono::milliseconds(ms);
}
void SetAgentDelay(const fs::path& folder, std::chrono::milliseconds delay) {
  WriteWord(folder, "agent-delay", std::to_string(delay.count()));
}

}  // namespace dvel
