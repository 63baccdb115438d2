#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Scramble.h"
#include "app/UserInterface.h"
#include "device/ConflictMemory.h"
#include "device/DeviceLink.h"
#include "device/HandheldLogon.h"
#include "device/HandheldProperties.h"
#include "device/SyncAction.h"
#include "device/SyncFile.h"
#include "platform/Clock.h"

namespace dvel {

class AppCore;
class PageBook;
class TrsStorage;

// How the last run ended.
enum class SyncOutcome {
  kNotRun,
  // Stopped before the sync file was handled in full: the user has been told why and the
  // synchronisation window has been closed. The page database is as the last save left it.
  kStopped,
  kComplete,
  // Went through on the desktop, but the update file could not be sent: the desktop keeps it,
  // and the next run sends it with its own lines. The summary says so.
  kHandheldNotUpdated,
};

// The places where a run writes the page database, each one call of SaveDatabase.
enum class SyncSavePoint {
  kSessionMarksReset,  // once, after every page's "SyncDoneThisSession" was cleared
  kPageSynchronised,   // for every page that ApplySyncAction writes
  kPageSeen,           // for every page the handheld listed (MarkSeenThisSession)
  kRunEnd,             // once, after the link was ended
};

// One synchronisation of the page database with the handheld, and what lives from one run to
// the next for the program run: the handheld's settings record, the text of the handheld
// logon prompt and the conflict memory. The main window (or velctl) owns one engine over the
// start-up core's database, data directory, scramble key, user interface and clock, and the
// device link to the handheld. It talks to the user only through the user interface: the
// synchronisation window (status, summary list, progress), message boxes, the password prompt
// and the conflict question.
//
// Files of a run, in the data directory: "sync.ppc" (the copy of the handheld's sync file,
// removed when a run went through) and "sync.upd" (the update lines for the handheld, one
// record appended per change, removed once it has reached the handheld).
class SyncEngine {
 public:
  static constexpr int kSyncFileTries = 31;
  static constexpr Clock::Duration kPollInterval{1000};

  SyncEngine(TrsStorage& database, std::filesystem::path data_dir, ScrambleKey key,
             UserInterface& ui, Clock& clock, DeviceLink& link);
  // REQUIRES: core.Start() succeeded (the data directory and the key are known).
  SyncEngine(AppCore& core, DeviceLink& link);

  // The "Syncronize" command: saves the page shown (a save that is refused, the user told why,
  // ends the command there and keeps the edits on screen), calls `show_cover` so that the main
  // window shows its cover, shows the synchronisation window and runs. Returns what
  // RunSynchronisation returned, or false for a refused save.
  bool Syncoronise1Click(PageBook& book, const std::function<void()>& show_cover);

  // The main window's show event: when Settings.ppc is missing, offers the initial
  // synchronisation and runs it (the window shown first). kTerminate: the user cancelled or the
  // run stopped early, and the program must end.
  StartupDecision FormShow();

  // One run. True when it went through to the end (LastOutcome() says whether the handheld got
  // its updates); false when it stopped early, the user told why and the window closed.
  bool RunSynchronisation();
  SyncOutcome LastOutcome() const { return outcome_; }

  const HandheldProperties& handheldProperties() const { return handheld_; }
  ConflictMemory& conflictMemory() { return conflicts_; }

  std::filesystem::path LocalSyncFile() const { return data_dir_ / "sync.ppc"; }
  std::filesystem::path LocalUpdateFile() const { return data_dir_ / "sync.upd"; }

 private:
  // The steps of a run, in order.
  bool FetchSyncFile();
  bool PollForSyncFile();
  void ResetSessionMarks();
  void KeepPagesWithPendingAdds();
  void HandleRecord(const HandheldRecordLine& record);
  ConflictChoice ResolveConflict(const std::string& template_section,
                                 const std::string& page_title);
  void ApplySyncAction(SyncAction action, int record_id, const std::string& record_text,
                       const std::string& page_title, const std::string& template_section);
  void MarkSeenThisSession(const std::string& template_section, const std::string& page_title);
  void SyncDesktopOnlyPages();
  bool SendUpdatesToHandheld();

  void StopOnDamagedSyncFile();
  void StopOnError(const std::string& what);

  void SetMessage(const std::string& text);
  void AddSummaryLine(const std::string& page_title, int code);
  void AddLines(const std::vector<std::string>& lines);

  // The persistence points: every write a run makes to the desktop's files goes through these.
  void SaveDatabase(SyncSavePoint point);
  void AppendUpdateLine(const std::string& line);

  TrsStorage& database_;
  std::filesystem::path data_dir_;
  ScrambleKey key_;
  UserInterface& ui_;
  Clock& clock_;
  DeviceLink& link_;

  // Kept for the program run.
  HandheldProperties handheld_;
  std::string password_edit_;  // the handheld logon prompt keeps what was typed last
  ConflictMemory conflicts_;
  SyncOutcome outcome_ = SyncOutcome::kNotRun;

  // The state of the run under way.
  bool connected_ = false;
  bool handheld_app_closed_ = false;
};

}  // namespace dvel
