#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"

namespace dvel {

// Runs the real velctl binary, the way a user's shell would.

struct VelctlRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& word) {
  std::string q = "'";
  for (const char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs velctl with `words`, a registry of its own under `config` (XDG_CONFIG_HOME) and `input`
// on its standard input; `scratch` is a folder for the input and error streams.
inline VelctlRun RunVelctl(const std::filesystem::path& config,
                           const std::filesystem::path& scratch,
                           const std::vector<std::string>& words, const std::string& input = "") {
  const std::filesystem::path in = scratch / "velctl-in";
  const std::filesystem::path err = scratch / "velctl-err";
  WriteFileAtomically(in, input);
  std::string command =
      "XDG_CONFIG_HOME=" + ShellQuote(config.string()) + " " + ShellQuote(VELCTL_PATH);
  for (const std::string& w : words) command += " " + ShellQuote(w);
  command += " <" + ShellQuote(in.string()) + " 2>" + ShellQuote(err.string());
  VelctlRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 512> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    run.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadWholeFile(err);
  return run;
}

}  // namespace dvel
