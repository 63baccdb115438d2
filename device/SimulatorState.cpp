#include "device/SimulatorState.h"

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
