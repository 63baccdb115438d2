#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "device/link/DeviceLink.h"
#include "device/link/HandheldLogon.h"
#include "device/link/HandheldProperties.h"
#include "device/link/SyncAction.h"
#include "device/link/SyncFile.h"
#include "device/sync/ConflictMemory.h"
#include "device/sync/FieldMerge.h"
#include "device/sync/LastSynced.h"
#include "device/sync/SyncDecision.h"
#include "device/sync/SyncPairing.h"
#include "device/sync/SyncPlan.h"
#include "device/sync/SyncQueue.h"
#include "platform/Clock.h"
#include "storage/BinFormat.h"
#include "user/Scramble.h"
#include "user/UserInterface.h"

namespace dvel {

class PageBook;
class TrsStorage;

// A page key (a flag) for a conflict the user chose to leave as it is: the next run asks again,
// whatever the handheld's record says. Removed when the page is next synchronised.
inline constexpr const char* kConflictLeftKey = "ConflictLeft";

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
  // A preview went through: the plan is made and nothing that holds the user's data changed.
  kPreviewed,
  // The run expected a plan (ExpectPlan) and either side had changed since: nothing was
  // synchronised, the user has been told, and the new plan is the last plan.
  kPlanChanged,
};

// The steps of a run after which a save of the page database per step would go: once after the
// session marks were cleared, once for every page written, once for every page the handheld
// listed, once at the end. A run makes all its changes in memory and saves once
// (doc/sync_protocol.md); an observer of the steps lets a benchmark measure what saving at every
// step costs.
enum class SyncStep {
  kSessionMarksReset,
  kPageSynchronised,
  kPageSeen,
  kRunEnd,
};

// One synchronisation of the page database with the handheld, and what lives from one run to
// the next for the program run: the handheld's settings record, the text of the handheld
// logon prompt and the conflict memory. The main window (or velctl) owns one engine over the
// start-up core's database, data directory, scramble key, user interface and clock, and the
// device link to the handheld. It talks to the user only through the user interface: the
// synchronisation window (status, summary list, progress), message boxes, the password prompt
// and the conflict question.
//
// After the logon and before it changes either side (the recovery of an interrupted run
// included), a run takes a safety copy of both databases (SafetyCopy.h); without it the run stops
// and changes nothing.
//
// A run reads the handheld's sync file whole, makes every change in memory and writes them, with
// the update lines queued for the handheld, in one save of the page database; only then does it
// write its half of the pairing to the handheld (SyncPairing.h) and send the update file. The queue
// stays in the database until a later run sees its changes on the handheld, so a run interrupted at
// any point is repaired by the next one; the states and what the next run does in each are written
// down in doc/sync_protocol.md.
//
// Files of a run, in the data directory: "sync.ppc" (the copy of the handheld's sync file,
// removed when a run went through) and "sync.upd" (the queued update lines as sent to the
// handheld, written from the database before the push and removed once it has reached the
// handheld).
class SyncEngine {
 public:
  static constexpr int kSyncFileTries = 31;
  static constexpr Clock::Duration kPollInterval{1000};

  SyncEngine(TrsStorage& database, std::filesystem::path data_dir, ScrambleKey key,
             UserInterface& ui, Clock& clock, DeviceLink& link);

  // The "Syncronize" command: saves the page shown (a save that is refused, the user told why,
  // ends the command there and keeps the edits on screen), calls `show_cover` so that the main
  // window shows its cover, shows the synchronisation window and runs. Returns what
  // RunSynchronisation returned, or false for a refused save.
  bool Synchronise(PageBook& book, const std::function<void()>& show_cover);

  // The main window's show event: when Settings.ppc is missing, offers the initial
  // synchronisation and runs it (the window shown first). kTerminate: the user cancelled or the
  // run stopped early, and the program must end.
  StartupDecision FirstStart();

  // One run. True when it went through to the end (LastOutcome() says whether the handheld got
  // its updates); false when it stopped early, the user told why and the window closed.
  bool RunSynchronisation();
  SyncOutcome LastOutcome() const { return outcome_; }

  // A run that changes nothing that holds the user's data: it fetches the handheld's sync file
  // and works out every action the run would take (LastPlan()), without asking a question (the
  // conflicts and the questions are listed) and without a safety copy or the repair of an
  // interrupted run (both listed too). The run's changes are made to the page database in
  // memory and the tree is then put back as it was, unsaved. What the exchange itself leaves is
  // listed in doc/sync_protocol.md. True when the plan was made; false when it stopped early,
  // the user told why.
  bool PreviewSynchronisation();
  // The next run applies the plan of this fingerprint only: when either side changed since
  // that plan was made, the run changes nothing, says so, and makes the new plan instead
  // (outcome kPlanChanged). For that one run.
  void ExpectPlan(std::string fingerprint) { expected_plan_ = std::move(fingerprint); }
  // The actions of the last run or preview, in order.
  const SyncPlan& LastPlan() const { return plan_; }

  // Whether a run asks before it deletes many pages from either side (MassDeleteGuard.h); on
  // unless the registry value `MassDeleteGuard` is 0 (SyncEngineOf reads it).
  void SetMassDeleteGuard(bool on) { mass_delete_guard_ = on; }
  // Whether a page changed on both sides in different fields is merged without a question
  // (FieldMerge.h); on unless the registry value `MergeFieldChanges` is 0 (SyncEngineOf reads it).
  void SetMergeFieldChanges(bool on) { merge_field_changes_ = on; }
  // Where the first start's answer "without a handheld" is kept; choosing a synchronisation
  // clears it. nullptr: that answer is not offered.
  void SetStartMemory(RegistryStore* registry) { start_memory_ = registry; }
  // The most sections, and the most keys, the result of a run may hold: what the page database's
  // file holds. Lowered only by tests, which cannot afford a result of that size.
  void SetEntryLimit(int limit) { entry_limit_ = limit; }
  bool MassDeleteGuard() const { return mass_delete_guard_; }

  // Called at every SyncStep of a run (measurements only).
  void SetStepObserver(std::function<void(SyncStep)> observer) {
    step_observer_ = std::move(observer);
  }

  std::filesystem::path LocalSyncFile() const { return data_dir_ / "sync.ppc"; }
  std::filesystem::path LocalUpdateFile() const { return data_dir_ / "sync.upd"; }
  // Holds the id of the queue whose update file last reached the handheld whole.
  std::filesystem::path SentMarkFile() const { return data_dir_ / "sync.sent"; }
  // How the last run found the pairing of the two sides.
  PairingState LastPairing() const { return pairing_state_; }

 private:
  bool Run(bool preview);
  void NoteIgnoredRecord(const HandheldRecordLine& record);
  MassDeleteChoice AskMassDelete(MassDeleteSide from, int pages);
  void FinishPreview();

  // The steps of a run, in order.
  bool FetchSyncFile();
  bool PollForSyncFile();
  bool TakeSafetyCopyFirst();
  void ResetSessionMarks();
  // What became of the update file that carried the queue the database holds.
  enum class LastUpdateFile {
    kNotSent,     // it never reached the handheld whole (or the database was put back since)
    kNotApplied,  // it is on the handheld still: the agent failed, was stopped or lost its job
    kConsumed,    // gone from the handheld: the agent applied it, or the handheld lost everything
  };
  LastUpdateFile WhatBecameOf(const StoredSyncState& stored);
  // The inputs that decide a plan, both sides', as one digest.
  std::string PlanFingerprint(const StoredSyncState& stored, LastUpdateFile last) const;
  void ReadPairing(const StoredSyncState& stored);
  void ReconcileQueue(const std::vector<QueuedUpdate>& queue, LastUpdateFile last);
  void GuardAgainstHandheldMassDeletion();
  void HandleRecord(std::size_t index);
  ConflictAnswer ResolveConflict(const ConflictQuestion& question);

  // The merge of a page changed on both sides (SyncMerge.cpp).
  void ForgetUnconfirmedVersions(const StoredSyncState& stored, LastUpdateFile last);
  std::optional<std::string> LastSyncedText(const std::string& template_section,
                                            const std::string& page_title) const;
  std::vector<std::string> FieldLabels(const std::string& template_section);
  // Writes `values` to the page and queues them for the handheld. False, with nothing changed,
  // when they cannot be (a title naming another page, a text the page database or an update line
  // cannot hold). REQUIRES: the database is on the page section.
  bool MergePage(std::size_t index, const std::string& page_title,
                 const std::vector<std::string>& values, const std::string& desktop_plain,
                 const std::string& handheld_plain);
  // `positioned`: the database is on the page section already. `summary`: the line to report
  // instead of the action's own.
  void ApplySyncAction(SyncAction action, int record_id, const std::string& record_text,
                       const std::string& page_title, const std::string& template_section,
                       bool positioned, const std::optional<std::string>& summary = std::nullopt);
  void MarkSeenThisSession();
  void SyncDesktopOnlyPages();
  struct PageFlags;  // what the final pass needs to know of a page (SyncEngine.cpp)
  std::vector<PageFlags> ReadPageFlags();
  void GuardAgainstMassDeletion(std::vector<PageFlags>& pages);
  void Commit();
  void WriteHandheldPairing();
  bool SendUpdatesToHandheld();

  // Handheld records whose titles name one desktop page (SyncCollisions.cpp).
  void ApplyStoredRenames(const std::vector<RenamedRecord>& stored);
  void SeparateCollidingRecords();
  bool AnyPageSynchronised();
  std::size_t TitleLimit(const std::string& template_section);
  // The title of the record's page on the desktop, and its record text with that title.
  const std::string& DesktopTitle(std::size_t index) const;
  std::string DesktopText(std::size_t index) const;
  // Sends the desktop title to the handheld, with the page's text.
  void QueueRename(std::size_t index);

  // The recovery of the queue left by earlier runs (SyncRecovery.cpp).
  std::vector<QueuedUpdate> LeftoverUpdateFile() const;
  bool ReconcileUpdate(const UpdateLine& line, std::optional<int> page);
  bool ReconcileDelete(const UpdateLine& line, std::optional<int> page);
  bool ReconcileAdd(const UpdateLine& line, std::optional<int> page, LastUpdateFile last);
  void RemoveDuplicates(const UpdateLine& line, const std::vector<std::size_t>& synced);
  // The page section of a title, found without creating anything; the database is left on it.
  std::optional<int> FindPage(const std::string& template_section, const std::string& title);
  const HandheldRecordLine* ListedRecord(int id);

  void StopOnDamagedSyncFile();
  void StopOnError(const std::string& what);
  void StopLink();

  void SetMessage(const std::string& text);
  void AddSummaryLine(const std::string& page_title, int code);
  void AddLines(const std::vector<std::string>& lines);
  void RefuseWhatTheFileCannotHold();
  void Step(SyncStep step);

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
  bool mass_delete_guard_ = true;
  bool merge_field_changes_ = true;
  RegistryStore* start_memory_ = nullptr;
  int entry_limit_ = kBinMaxCount;
  std::function<void(SyncStep)> step_observer_;

  // The state of the run under way.
  bool previewing_ = false;
  std::optional<std::string> expected_plan_;
  SyncPlan plan_;
  std::string plan_template_;  // the template of the page the run is at, for the plan
  bool connected_ = false;
  bool handheld_app_closed_ = false;
  std::vector<HandheldRecordLine> records_;  // the handheld's sync file
  std::vector<bool> skipped_;                // records the queue's recovery has dealt with
  std::unordered_map<int, std::size_t> record_by_id_;
  std::unordered_map<int, std::vector<std::size_t>> records_by_page_;  // by page section id
  bool records_by_page_built_ = false;
  std::unordered_set<int> leaving_pages_;  // pages whose deletion the desktop decided itself
  std::vector<QueuedUpdate> queue_;        // what the run commits and sends
  std::string queue_id_;
  // The pairing (SyncPairing.h): the flags are trusted only when paired.
  PairingState pairing_state_ = PairingState::kPaired;
  bool paired_ = true;
  std::string pairing_id_;                       // what the run commits
  std::optional<std::string> handheld_pairing_;  // what the handheld holds
  // By record: the page's title on the desktop when it is not the record's own (a renamed record),
  // and whether that page is there.
  std::vector<std::optional<std::string>> desktop_title_;
  std::vector<bool> fresh_rename_;  // renamed by this run: no page of its own yet
  std::vector<bool> page_present_;
  std::vector<RenamedRecord> renamed_;      // what the run commits
  std::unordered_set<int> renames_queued_;  // record ids with a replace line in the queue
  std::unordered_set<std::size_t> edits_beat_deletes_;  // records whose queued delete was dropped
  std::unordered_map<std::string, std::size_t> title_limits_;
  std::unordered_map<std::string, std::vector<std::string>> field_labels_;
  LastSynced last_synced_;             // what the run commits
  bool keep_deleted_records_ = false;  // the user kept what the desktop no longer has
  // Between the first change and the commit the summary lines wait in `held_lines_`.
  bool holding_lines_ = false;
  std::vector<std::string> held_lines_;
};

}  // namespace dvel
