#include <iostream>
#include <string>

#include "tools/velctl/Commands.h"

namespace {

constexpr const char* kUsage = R"(velctl: the command-line companion of Desktop VEL

Usage: velctl [--data-dir DIR] COMMAND ...

  db dump FILE                        the record store file as JSON
  db get FILE KEYPATH TYPE            one key, read as TYPE
  db set FILE KEYPATH TYPE VALUE [--rs02|--rs03]
  db delete FILE PATH [--rs02|--rs03] a section, or the key PATH names
  settings show | set-color INDEX VALUE | set-password OLD NEW | require-password on|off
  registry get KEYPATH NAME | set KEYPATH NAME TYPE VALUE | list KEYPATH
  template compile SOURCE OUT.sho | show FILE.sho
  page open TEMPLATE [TITLE] | new TEMPLATE TITLE | set TEMPLATE TITLE INDEX=VALUE... |
       delete TEMPLATE TITLE
  pages [--json]                      every page of the database
  index                               rebuild Pages.idx and print it
  handheld init|add|edit|delete|list|agent|agent-delay|cradle FOLDER ...   the simulated handheld
  sync [--conflict ask|handheld|desktop|leave] [--password P]
                                      synchronise with the handheld the registry value
                                      Handheld names (by default DATA_DIR/Handheld)
  backup --to FOLDER [--yes]          both databases into FOLDER
  restore --from FOLDER | --last-sync [--yes]
                                      both databases from FOLDER, or from the safety copy
                                      taken before the last synchronisation

TYPE is one of string boolean integer int64 float currency datetime point buffer.
Exit codes: 0 done, 1 value or request refused (sync: stopped early, or the handheld not
updated; backup and restore: not complete), 2 broken or unwritable file, 3 no such key,
64 wrong usage.
)";

}  // namespace

int main(int argc, char** argv) {
  using namespace dvel::velctl;
  Args words(argv + 1, argv + argc);
  CommandContext ctx{std::nullopt, std::cout, std::cerr};

  std::size_t i = 0;
  while (i < words.size() && words[i].starts_with("--")) {
    if (words[i] == "--help" || words[i] == "-h") {
      std::cout << kUsage;
      return kExitOk;
    }
    if (words[i] == "--data-dir" && i + 1 < words.size()) {
      ctx.data_dir = words[i + 1];
      i += 2;
      continue;
    }
    std::cerr << "velctl: unknown option " << words[i] << "\n" << kUsage;
    return kExitUsage;
  }
  if (i >= words.size()) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  const std::string group = words[i];
  const Args rest(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
  try {
    if (group == "help") {
      std::cout << kUsage;
      return kExitOk;
    }
    if (group == "db") return RunDbCommand(ctx, rest);
    if (group == "settings") return RunSettingsCommand(ctx, rest);
    if (group == "registry") return RunRegistryCommand(ctx, rest);
    if (group == "template") return RunTemplateCommand(ctx, rest);
    if (group == "page") return RunPageCommand(ctx, rest);
    if (group == "pages") return RunPagesCommand(ctx, rest);
    if (group == "index") return RunIndexCommand(ctx, rest);
    if (group == "handheld") return RunHandheldCommand(ctx, rest);
    if (group == "sync") return RunSyncCommand(ctx, rest);
    if (group == "backup") return RunBackupCommand(ctx, rest);
    if (group == "restore") return RunRestoreCommand(ctx, rest);
  } catch (const std::exception& e) {
    std::cerr << "velctl: " << e.what() << "\n";
    return 2;
  }
  std::cerr << "velctl: unknown command " << group << "\n" << kUsage;
  return kExitUsage;
}
