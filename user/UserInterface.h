#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dvel {

// Everything the core asks of the user or shows to the user goes through this interface. The
// windows implement it with Qt, the tests with a scripted fake, velctl on the terminal. Texts are
// Windows-1252 (the core's narrow text), exactly as the program shows them.

enum class MsgIcon { kNone, kInformation, kWarning, kError, kQuestion };

enum MsgButton : unsigned {
  kMsgNone = 0,
  kMsgOk = 1u << 0,
  kMsgCancel = 1u << 1,
  kMsgYes = 1u << 2,
  kMsgNo = 1u << 3,
  kMsgAbort = 1u << 4,
  kMsgRetry = 1u << 5,
  kMsgIgnore = 1u << 6,
  kMsgOther = 1u << 7,  // the answer of ShowMessageWithOwnAnswer's own
};
using MsgButtons = unsigned;  // a set of MsgButton bits

struct MessageRequest {
  std::string text;
  std::string caption;
  MsgIcon icon = MsgIcon::kNone;
  MsgButtons buttons = kMsgOk;
  MsgButton default_button = kMsgOk;
};

// What to do with a page changed on both sides; the values are the engine's action codes.
enum class ConflictChoice : int { kLeave = 0, kKeepHandheld = 1, kKeepDesktop = 2 };

// A side whose value of one field is taken.
enum class FieldSide { kDesktop, kHandheld };

// One field of a page changed on both sides, as the conflict question shows it. Texts are the
// values as the page holds them (empty for an empty field).
struct ConflictField {
  std::string label;
  std::string desktop;
  std::string handheld;
  std::optional<std::string> last_synced;  // nullopt: no last synchronised version is known
  bool differs = false;                    // the desktop's value is not the handheld's
  // The value offered when the user takes values field by field: the side that changed the
  // field since the last synchronised version, the handheld's where both did.
  FieldSide proposed = FieldSide::kHandheld;
};

// The conflict question: the page and its fields in the template's order, the title first.
struct ConflictQuestion {
  std::string template_section;
  std::string page_title;
  std::vector<ConflictField> fields;
};

struct ConflictAnswer {
  ConflictAnswer() = default;
  ConflictAnswer(ConflictChoice c, bool r, std::vector<FieldSide> f = {})
      : choice(c), repeat(r), fields(std::move(f)) {}

  ConflictChoice choice = ConflictChoice::kKeepHandheld;
  bool repeat = false;  // "Do the same with all future conficts during this session."
  // Not empty: for this page only, the value of each field of the question taken from the side
  // given (one per field); the page so merged goes to both sides, and `choice` and `repeat` are
  // not looked at.
  std::vector<FieldSide> fields;
};

// Pages synchronised before that one side no longer has, in numbers that look like a reset or
// replaced device rather than the user's deletions: delete them from the other side too, or keep
// them there and bring them back to the side that lost them.
enum class MassDeleteChoice { kKeep, kDelete };
// The side the pages would be deleted from: the desktop (the handheld no longer lists them) or
// the handheld (the desktop no longer has them).
enum class MassDeleteSide { kDesktop, kHandheld };

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // A modal message box; returns the button pressed (kMsgCancel or kMsgNo when closed).
  virtual MsgButton ShowMessage(const MessageRequest& request) = 0;

  // The same with one answer of the question's own, captioned `own_answer`, beside the standard
  // buttons; returns kMsgOther when it is chosen. One that cannot offer it shows the rest.
  virtual MsgButton ShowMessageWithOwnAnswer(MessageRequest request,
                                             const std::string& /*own_answer*/) {
    request.buttons &= ~MsgButtons{kMsgOther};
    if (request.default_button == kMsgOther) request.default_button = kMsgOk;
    return ShowMessage(request);
  }

  // The password prompt. `initial` is the text the edit box starts with. nullopt: the user
  // declined to give one (Cancel); the caller then stops what needed it without a word.
  virtual std::optional<std::string> PromptPassword(const std::string& caption,
                                                    const std::string& initial) = 0;

  // The new-page dialog: the title typed or chosen from `suggestions`. nullopt: cancelled.
  virtual std::optional<std::string> AskNewPageTitle(
      const std::vector<std::string>& suggestions) = 0;

  // The conflict dialog for a page changed on both sides.
  virtual ConflictAnswer AskConflict(const ConflictQuestion& question) = 0;

  // A folder chooser (backup and restore) that opens on `start_folder` and lets the user make a
  // new folder. nullopt: cancelled.
  virtual std::optional<std::filesystem::path> ChooseFolder(
      const std::string& caption, const std::filesystem::path& start_folder) = 0;

  // A colour chooser starting on `initial` (0x00BBGGRR). nullopt: cancelled.
  virtual std::optional<std::uint32_t> PickColor(std::uint32_t initial) = 0;

  // The synchronisation window: status line, summary list, and its showing and closing.
  virtual void ShowSyncWindow() = 0;
  virtual void CloseSyncWindow() = 0;
  virtual void SetSyncMessage(const std::string& text) = 0;
  virtual void ClearSyncSummary() = 0;
  virtual void AddSyncSummaryLine(const std::string& line) = 0;
  // How far a run has got through the records of the handheld's sync file (0 <= done <= total).
  virtual void SetSyncProgress(int /*done*/, int /*total*/) {}
  // The synchronisation would delete `pages` pages synchronised before from the side `from`
  // because the other side no longer has them (user/MassDeleteQuestion.h has the words). Keeping
  // them loses nothing, so it is what a user interface that cannot ask gives.
  virtual MassDeleteChoice AskMassDelete(MassDeleteSide /*from*/, int /*pages*/) {
    return MassDeleteChoice::kKeep;
  }
};

}  // namespace dvel
