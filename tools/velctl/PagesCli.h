#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/AppCore.h"
#include "tools/velctl/CommandLock.h"
#include "tools/velctl/Commands.h"
#include "user/Scramble.h"

namespace dvel {
class PageBook;
class TrsStorage;
}  // namespace dvel

namespace dvel::velctl {

// Helpers shared by the page commands of velctl.

// The scramble key the program is configured with (the registry value ScrambleKey). Throws
// when the registry holds an unusable value or cannot be read.
ScrambleKey ConfiguredScrambleKey();

// The start-up options of a velctl run: --data-dir replaces the registry's data directory, a new
// data directory is seeded with the sample templates, and a command that writes there holds its
// lock (CommandLock.h).
AppCoreOptions SessionOptions(CommandContext& ctx, DataAccess access = DataAccess::kWrites);

// Closes the page database, which saves it when it changed. Throws when that final save failed,
// saying so before the reason.
void CloseDatabase(TrsStorage& database);

// The shown template TEMPLATE names ("Notes" or "Notes.sho", UTF-8), in Windows-1252 and without
// ".sho"; refused when the Pages folder shows none of that name.
std::string ShownTemplate(const std::filesystem::path& data_dir, const std::string& utf8_name);

// The program's start-up (data directory, page database, settings) with a page book over it,
// answering the user on the terminal: messages go to the error stream, and the new-page title
// is the one given. --data-dir replaces the registry's data directory; a new one is seeded with
// the sample templates.
class PagesSession {
 public:
  explicit PagesSession(CommandContext& ctx, DataAccess access = DataAccess::kWrites);
  ~PagesSession();

  // False when the start failed; the reason was printed.
  bool Started() const;
  TrsStorage& database();
  PageBook& book();
  const ScrambleKey& scrambleKey() const;
  // The settings record (the page colours among it).
  const AppSettings& settings() const;
  // The title the new-page question answers once (later questions are cancelled).
  void AnswerNewPageTitle(std::string narrow_title);
  // AppCore::TakeLock: for a command that only read so far and is about to write.
  bool TakeLock();
  // Runs `command`, then closes the session's page database (CloseDatabase), also when the
  // command threw: a command stopped on the way may have made a template's first page. Returns
  // what `command` returns.
  int RunThenClose(const std::function<int()>& command);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Runs `command` in a session of the page database (kExitFile when it cannot start); a character
// the page database's code page cannot hold is a refusal.
int RunInPagesSession(CommandContext& ctx, DataAccess access,
                      const std::function<int(PagesSession&)>& command);

}  // namespace dvel::velctl
