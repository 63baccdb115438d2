#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// The scramble key the program is configured with.
ScrambleKey ConfiguredScrambleKey(CommandContext& ctx);

// Terminal text is UTF-8, the core's text Windows-1252. ToCore throws CodePageError for a
// character Windows-1252 lacks.
std::string ToCore(std::string_view utf8);
std::string FromCore(std::string_view narrow);

// The page database of a data directory with a page book over it, answering the user on the
// terminal: messages go to the error stream, and the new-page title is the one given.
class PagesSession {
 public:
  // REQUIRES: ctx.data_dir is set.
  explicit PagesSession(CommandContext& ctx);
  ~PagesSession();

  TrsStorage& database();
  PageBook& book();
  // The title the new-page question answers once (later questions are cancelled).
  void AnswerNewPageTitle(std::string narrow_title);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The data directory of a page command, or a usage message and nullopt.
std::optional<std::filesystem::path> PageDataDirectory(CommandContext& ctx);

}  // namespace dvel::velctl
