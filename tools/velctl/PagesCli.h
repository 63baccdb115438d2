#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/AppCore.h"
#include "app/Scramble.h"
#include "tools/velctl/Commands.h"

namespace dvel {
class PageBook;
class TrsStorage;
}  // namespace dvel

namespace dvel::velctl {

// Helpers shared by the page commands of velctl.

// Exit code of a request that was refused (bad input, existing page...).
constexpr int kExitRefused = 1;
// Exit code of a file that is broken or cannot be written.
constexpr int kExitFile = 2;

// The scramble key the program is configured with (the registry value ScrambleKey). Throws
// when the registry holds an unusable value or cannot be read.
ScrambleKey ConfiguredScrambleKey();

// Terminal text is UTF-8, the core's text Windows-1252. ToCore throws CodePageError for a
// character Windows-1252 lacks.
std::string ToCore(std::string_view utf8);
std::string FromCore(std::string_view narrow);

// The start-up options of a velctl run: --data-dir replaces the registry's data directory, and
// a new data directory is seeded with the sample templates.
AppCoreOptions SessionOptions(CommandContext& ctx);

// Closes the page database, which saves it when it changed. False when that final save failed:
// the reason was printed, and the command ends with kExitFile.
bool CloseDatabase(CommandContext& ctx, TrsStorage& database);

// The program's start-up (data directory, page database, settings) with a page book over it,
// answering the user on the terminal: messages go to the error stream, and the new-page title
// is the one given. --data-dir replaces the registry's data directory; a new one is seeded with
// the sample templates.
class PagesSession {
 public:
  explicit PagesSession(CommandContext& ctx);
  ~PagesSession();

  // False when the start failed; the reason was printed.
  bool Started() const;
  TrsStorage& database();
  PageBook& book();
  const ScrambleKey& scrambleKey() const;
  // The title the new-page question answers once (later questions are cancelled).
  void AnswerNewPageTitle(std::string narrow_title);
  // CloseDatabase of the session's page database.
  bool Close();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace dvel::velctl
