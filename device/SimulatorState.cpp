/*
 * Stores the simulated handheld's cradle, application and agent-delay state, one word per file, in
 * the simulator state folder under the given folder. Reads never throw: a missing or unreadable
 * file yields an empty word, and each getter maps that to its default. Writes create the folder if
 * needed and replace the file atomically, throwing FileError when the folder cannot be made.
 */
#include "device/SimulatorState.h"

#include <charconv>
#include <fstream>
#include <string>

#include "device/HandheldPath.h"
#include "platform/AtomicFile.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

std::string ReadWord(const fs::path& folder, const char* name) {
  std::ifstream in(folder / kSimulatorStateFolder / name);
  std::string word;
  in >> word;
  return word;
}

void WriteWord(const fs::path& folder, const char* name, const std::string& word) {
  const fs::path dir = folder / kSimulatorStateFolder;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw FileError(dir, "cannot create the folder: " + ec.message());
  WriteFileAtomically(dir / name, word + "\n");
}

}  // namespace

bool InCradle(const fs::path& folder) {
  // Only the word "out" means out of the cradle; a missing file or any other word counts as in.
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
  // "250" gives 250 ms, while "", "-5" or "12ms" give kDefaultAgentDelay.
  if (word.empty() || ec != std::errc() || end != word.data() + word.size() || ms < 0) {
    return kDefaultAgentDelay;
  }
  return std::chrono::milliseconds(ms);
}
void SetAgentDelay(const fs::path& folder, std::chrono::milliseconds delay) {
  WriteWord(folder, "agent-delay", std::to_string(delay.count()));
}

}  // namespace dvel
