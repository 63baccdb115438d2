// velctl_docs: writes velctl's manual page and bash completion at build time, from the same
// command line the program parses.
#include <CLI/CLI.hpp>

#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "tools/velctl/CommandDocs.h"
#include "tools/velctl/CommandTree.h"

namespace {

// The stream is checked only after close, which flushes it, so a failed open, write or flush all
// return false with a message.
bool Write(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::cerr << "velctl_docs: cannot write " << file << "\n";
  return static_cast<bool>(out);
}

// Writes what the command line asks for; the exit code.
int Run(int argc, char** argv) {
  const std::string usage = "usage: velctl_docs man PAGE.in OUT | completion OUT\n";
  if (argc < 3) {
    std::cerr << usage;
    return 64;
  }
  // The tree is built only to be described: its context's streams catch anything the definitions
  // write, and no command runs.
  std::ostringstream out, err;
  dvel::velctl::CommandContext ctx{std::nullopt, out, err};
  CLI::App app("velctl", "velctl");
  dvel::velctl::DefineVelctl(app, ctx);
  const std::string what = argv[1];
  // Each form takes an exact count: completion OUT is three arguments, man PAGE.in OUT four;
  // anything else gets the usage.
  if (what == "completion" && argc == 3) {
    return Write(argv[2], dvel::velctl::BashCompletion(app)) ? 0 : 1;
  }
  if (what == "man" && argc == 4) {
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    // Checked after the copy, so an unreadable input is reported before any output is written.
    if (!in) {
      std::cerr << "velctl_docs: cannot read " << argv[2] << "\n";
      return 1;
    }
    return Write(argv[3], dvel::velctl::ManualPage(app, page.str())) ? 0 : 1;
  }
  std::cerr << usage;
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "velctl_docs: " << e.what() << "\n";
    return 1;
  }
}
