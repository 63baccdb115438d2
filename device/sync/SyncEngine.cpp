#include "device/sync/SyncEngine.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "device/backup/DesktopSide.h"
#include "device/backup/SafetyCopy.h"
#include "device/link/HandheldNames.h"
#include "device/link/SyncRules.h"
#include "device/sync/MassDeleteGuard.h"
#include "device/sync/SyncDecision.h"
#include "device/sync/SyncSummary.h"
#include "pages/PageBook.h"
#include "pages/PageRecord.h"
#include "pages/PageSection.h"
#include "pages/PageTrash.h"
#include "platform/Sha256.h"
#include "storage/BinFormat.h"
#include "storage/TrsBatch.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "user/DisplayText.h"
#include "user/MassDeleteQuestion.h"
#include "user/StartupPaths.h"
#include "user/WithoutHandheld.h"

namespace dvel {

SyncEngine::SyncEngine(TrsStorage& database, std::filesystem::path data_dir, ScrambleKey key,
                       UserInterface& ui, Clock& clock, DeviceLink& link)
    : database_(database),
      data_dir_(std::move(data_dir)),
      key_(key),
      ui_(ui),
      clock_(clock),
      link_(link) {}

bool SyncEngine::Synchronise(PageBook& book, const std::function<void()>& show_cover) {
  if (!book.SavePage()) return false;
  if (start_memory_ != nullptr) RememberUsedWithoutHandheld(*start_memory_, false);
  if (show_cover) show_cover();
  ui_.ShowSyncWindow();
  return RunSynchronisation();
}

StartupDecision SyncEngine::FirstStart() {
  return CheckInitialSynchronisation(
      data_dir_, ui_, [this] { return RunSynchronisation(); }, start_memory_);
}

bool SyncEngine::RunSynchronisation() {
  return Run(false);
}

bool SyncEngine::PreviewSynchronisation() {
  return Run(true);
}

bool SyncEngine::Run(bool preview) {
  outcome_ = SyncOutcome::kStopped;
  previewing_ = preview;
  const std::optional<std::string> expected_plan = std::exchange(expected_plan_, std::nullopt);
  bool plan_changed = false;
  plan_.Clear();
  plan_template_.clear();
  connected_ = false;
  handheld_app_closed_ = false;
  records_.clear();
  skipped_.clear();
  record_by_id_.clear();
  records_by_page_.clear();
  records_by_page_built_ = false;
  leaving_pages_.clear();
  queue_.clear();
  renames_queued_.clear();
  edits_beat_deletes_.clear();
  title_limits_.clear();
  field_labels_.clear();
  last_synced_ = LastSynced();
  keep_deleted_records_ = false;
  holding_lines_ = false;
  held_lines_.clear();
  pairing_state_ = PairingState::kPaired;
  paired_ = true;
  std::optional<TrsTreeCopy> before;
  try {
    if (!FetchSyncFile()) return false;

    // The final pass takes every page the file does not list as gone from the handheld, so the
    // file is read and checked whole before anything changes.
    try {
      records_ = ReadHandheldRecordFile(LocalSyncFile());
    } catch (const FileError&) {
      StopOnDamagedSyncFile();
      return false;
    }
    skipped_.assign(records_.size(), false);
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (!DesktopIgnoresRecord(records_[i])) record_by_id_.try_emplace(records_[i].id, i);
    }

    StoredSyncState stored = ReadSyncState(database_, DatabaseFileIn(data_dir_));
    const LastUpdateFile last = WhatBecameOf(stored);
    if (!stored.present) stored.queue = LeftoverUpdateFile();
    ReadPairing(stored);
    ForgetUnconfirmedVersions(stored, last);
    // Encoding the tree costs about what a save does: only for a plan that is to be compared.
    if (previewing_ || expected_plan) plan_.SetFingerprint(PlanFingerprint(stored, last));
    if (!previewing_ && expected_plan && *expected_plan != plan_.Fingerprint()) {
      // Not the plan the user saw: nothing is changed, and the new plan is made for a look.
      ui_.ShowMessage(
          {"The Pocket PC or the Desktop changed since the preview, so nothing was "
           "synchronised.\nHere is what a synchronisation would do now.",
           "Preview Synchronisation", MsgIcon::kInformation, kMsgOk, kMsgOk});
      previewing_ = true;
      plan_changed = true;
    }

    // A preview changes nothing a copy would keep; it works on the tree and puts it back.
    if (!previewing_ && !TakeSafetyCopyFirst()) return false;
    before.emplace(database_);
    // The lines wait for the commit: a run that stops shows none for what it did not apply.
    holding_lines_ = true;
    if (pairing_state_ == PairingState::kOtherDesktop) AddLines({OtherDesktopSummaryLine()});
    if (pairing_state_ == PairingState::kFirst) {
      // Two sides new to each other and to everything else need no word.
      const bool synced_before = !stored.pairing.empty() || handheld_pairing_ ||
                                 std::any_of(records_.begin(), records_.end(),
                                             [](const HandheldRecordLine& r) { return r.synced; });
      if (synced_before) AddLines({FirstPairingSummaryLine()});
    }
    ResetSessionMarks();
    ApplyStoredRenames(stored.renamed);
    // The queue was made for the handheld of the pairing: unpaired, its record ids may name other
    // records, and every page the other side lacks is sent or taken anew anyway.
    if (paired_) {
      if (!stored.queue.empty() && last != LastUpdateFile::kConsumed) {
        plan_.Note({SyncPlan::kRecovery, "Recovery of an interrupted run", "",
                    std::to_string(stored.queue.size()) + " changes queued",
                    last == LastUpdateFile::kNotApplied
                        ? "the update file is on the Pocket PC still, not applied: the changes "
                          "the Pocket PC does not show are sent again"
                        : "the update file never reached the Pocket PC whole: the changes the "
                          "Pocket PC does not show are sent again"});
      }
      ReconcileQueue(stored.queue, last);
    }
    SeparateCollidingRecords();
    GuardAgainstHandheldMassDeletion();
    const int total = static_cast<int>(records_.size());
    ui_.SetSyncProgress(0, total);
    for (int i = 0; i < total; ++i) {
      if (!skipped_[static_cast<std::size_t>(i)]) HandleRecord(static_cast<std::size_t>(i));
      ui_.SetSyncProgress(i + 1, total);
    }
    SyncDesktopOnlyPages();
    Commit();
    if (previewing_) {
      before->PutBack(database_);
      before.reset();
      FinishPreview();
      if (plan_changed) ui_.CloseSyncWindow();  // nothing to report: the new plan is shown
      outcome_ = plan_changed ? SyncOutcome::kPlanChanged : SyncOutcome::kPreviewed;
      return true;
    }
    before.reset();  // saved: the tree and the file agree again
    holding_lines_ = false;
    for (const std::string& line : std::exchange(held_lines_, {})) ui_.AddSyncSummaryLine(line);

    WriteHandheldPairing();
    const bool handheld_updated = SendUpdatesToHandheld();
    link_.Disconnect();
    connected_ = false;
    Step(SyncStep::kRunEnd);
    try {
      RemoveFile(LocalSyncFile());
    } catch (const FileError&) {
      // The next run replaces it before it reads it.
    }

    if (handheld_updated) {
      AddSummaryLine("", kSummaryComplete);
      outcome_ = SyncOutcome::kComplete;
    } else {
      SetMessage("The Pocket PC could not be updated");
      AddLines(HandheldNotUpdatedLines());
      outcome_ = SyncOutcome::kHandheldNotUpdated;
    }
    return true;
  } catch (const std::exception& e) {
    if (before && previewing_) {
      before->PutBack(database_);
    } else if (before) {
      before->Restore(database_);
    }
    holding_lines_ = false;
    held_lines_.clear();
    StopOnError(e.what());
    return false;
  }
}

// Whatever a run's decisions depend on: the page database as it is in memory, the handheld's
// records, its pairing, what became of the last update file, the queue of earlier runs, and the
// settings and answers that decide questions.
std::string SyncEngine::PlanFingerprint(const StoredSyncState& stored, LastUpdateFile last) const {
  std::string in;
  const auto field = [&in](std::string_view value) {
    in += std::to_string(value.size());
    in += ':';
    in += value;
  };
  field(Sha256Hex(EncodeBinData(database_.Tree(), false, DatabaseFileIn(data_dir_))));
  field(std::to_string(records_.size()));
  for (const HandheldRecordLine& r : records_) {
    field(std::to_string(r.id));
    field(r.template_section);
    field(r.title);
    field(r.synced ? "1" : "0");
    field(r.changed ? "1" : "0");
    field(r.text);
  }
  field(handheld_pairing_ ? "+" + *handheld_pairing_ : "-");
  field(std::to_string(static_cast<int>(last)));
  field(std::to_string(stored.queue.size()));
  for (const QueuedUpdate& q : stored.queue) {
    field(q.template_section);
    field(q.page_title);
    field(q.line);
  }
  field(mass_delete_guard_ ? "guard" : "no guard");
  field(conflicts_.RepeatConflictChoice
            ? std::to_string(static_cast<int>(conflicts_.RememberedConflictChoice))
            : "ask");
  field(std::to_string(entry_limit_));
  return Sha256Hex(in);
}

// The end of a preview, the tree put back: the handheld application runs again and the link is
// ended. The agent is not started: an update file an interrupted run left must stay unapplied.
void SyncEngine::FinishPreview() {
  link_.StartHandheldProgram(kVelProgram, std::nullopt);
  link_.Disconnect();
  connected_ = false;
  try {
    RemoveFile(LocalSyncFile());
  } catch (const FileError&) {
    // The next run replaces it before it reads it.
  }
}

// Connects, reads the handheld's settings, logs on, closes the handheld application and has
// the agent write its sync file, then polls for it. False after the user was told why.
bool SyncEngine::FetchSyncFile() {
  if (!previewing_) ui_.ClearSyncSummary();
  AddSummaryLine("", kSummaryStart);
  SetMessage("Connecting to Pocket PC");
  if (!link_.Connect()) {
    ui_.CloseSyncWindow();
    return false;
  }
  connected_ = true;

  SetMessage("Getting Pocket PC Settings");
  if (!ReadHandheldProperties(link_, handheld_, data_dir_)) {
    connected_ = false;
    ui_.CloseSyncWindow();
    return false;
  }
  if (!CheckHandheldLogon(link_, handheld_, password_edit_, key_)) {
    connected_ = false;  // the logon ended the link and closed the window
    return false;
  }
  link_.StartHandheldProgram(kVelProgram, u"close");
  handheld_app_closed_ = true;

  SetMessage("Creating Sync file on Pocket PC");
  link_.StartHandheldProgram(kSyncProgram, u"prep");
  if (PollForSyncFile()) return true;
  // The handheld application stays closed: the agent may still be at work.
  ui_.ShowMessage(
      {"Can't create Sync File on Pocket PC", "Sync Error", MsgIcon::kWarning, kMsgOk, kMsgOk});
  link_.Disconnect();
  connected_ = false;
  ui_.CloseSyncWindow();
  return false;
}

// At once, then after each failure a second's sleep, kSyncFileTries tries in all; the last
// failure sleeps too.
bool SyncEngine::PollForSyncFile() {
  const std::u16string sync_vel = link_.DataFilePath(kSyncFile);
  for (int attempt = 1;; ++attempt) {
    if (link_.FetchHandheldFile(sync_vel, LocalSyncFile())) return true;
    clock_.Sleep(kPollInterval);
    if (attempt == kSyncFileTries) return false;
  }
}

// Both databases are copied before the run changes either side, the recovery of an earlier run
// included: nothing of this run is in the page database yet, so its copy is the file as the last
// commit left it (with edits the user made since, which the copy saves first). A run without its
// copy changes nothing.
bool SyncEngine::TakeSafetyCopyFirst() {
  SafetyCopyResult copy;
  try {
    copy = TakeSafetyCopy(link_, DesktopSideOf(database_, data_dir_), clock_);
  } catch (const std::invalid_argument& e) {
    copy.error = e.what();  // a page database without a file
  }
  if (copy) return true;
  ui_.ShowMessage(SafetyCopyFailedMessage(copy.error));
  StopLink();
  return false;
}

// "SyncDoneThisSession" false for every page, in one pass over the tree; a page without
// "SyncDone" gets it false too. A write to one page at a time that adds a key moves all the keys
// after it, which over thousands of pages costs more than the rest of the run; with both flags in
// place, nothing the run writes to an existing page adds a key (a missing flag reads as false, so
// nothing changes meaning).
void SyncEngine::ResetSessionMarks() {
  std::unordered_set<int> pages;
  for (const TrsSectionBelow& below : SectionsBelow(database_, [](const TrsSectionView& s) {
         return s.ParentId == 0 && IsTemplateSection(s.Name);
       }))
    pages.insert(database_.GetSectionItem(below.section)->Id);
  TrsKeyValue no;
  no.KeyType = ktBoolean;
  no.Set<std::uint32_t>(0);
  SetKeysInSections(database_, {{u"SyncDone", no, false}, {u"SyncDoneThisSession", no, true}},
                    [&](const TrsSectionView& s) { return pages.contains(s.Id); });
  Step(SyncStep::kSessionMarksReset);
}

// The pairing decides whether the flags of the two sides speak of each other; the id the run
// commits is the desktop's own when it has one, so that a handheld met again finds it.
void SyncEngine::ReadPairing(const StoredSyncState& stored) {
  handheld_pairing_.reset();
  if (std::optional<std::string> id =
          link_.ReadHandheldFile(link_.DataFilePath(kPairingFile), kMaxPairingId);
      id && IsPairingId(*id)) {
    handheld_pairing_ = std::move(id);
  }
  // Without ids on either side, a desktop that synchronised before (by a program that kept no
  // pairing) trusts the flags once more.
  const bool synchronised_before =
      stored.present || (stored.pairing.empty() && !handheld_pairing_ && AnyPageSynchronised());
  pairing_state_ = ComparePairing(stored.pairing, handheld_pairing_, synchronised_before);
  paired_ = pairing_state_ == PairingState::kPaired;
  pairing_id_ = stored.pairing.empty() ? NewPairingId(clock_) : stored.pairing;
}

// Asks before the record pass deletes many records from the handheld whose pages the desktop no
// longer has (see MassDeleteGuard.h). Kept records come back to the desktop as pages.
void SyncEngine::GuardAgainstHandheldMassDeletion() {
  if (!mass_delete_guard_ || !paired_) return;
  int would_delete = 0;
  int synchronised = 0;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const HandheldRecordLine& r = records_[i];
    if (skipped_[i] || DesktopIgnoresRecord(r) || !r.synced || fresh_rename_[i]) continue;
    ++synchronised;
    if (!page_present_[i] && !r.changed) ++would_delete;
  }
  if (!MassDeleteNeedsAnswer(would_delete, synchronised, false)) return;
  if (AskMassDelete(MassDeleteSide::kHandheld, would_delete) == MassDeleteChoice::kDelete) return;
  keep_deleted_records_ = true;
  AddLines({KeptRecordsSummaryLine(would_delete)});
}

void SyncEngine::HandleRecord(std::size_t index) {
  const HandheldRecordLine& record = records_[index];
  if (DesktopIgnoresRecord(record)) {  // not even marked as listed
    if (TitleTooLongForDesktop(record)) {
      AddLines({TitleTooLongSummaryLine(record.title)});
    } else {
      NoteIgnoredRecord(record);
    }
    return;
  }
  const std::string& tmpl = record.template_section;
  plan_template_ = tmpl;
  const std::string& title = DesktopTitle(index);
  std::string text = DesktopText(index);
  ScrambleText(text, key_);  // the form the database keeps

  SetMessage("Synchronising:" + record.title);
  database_.SetRootSection(tmpl);
  RecordFacts facts;
  // When present, the database stays on the page section from here on.
  facts.page_present = database_.ChangeDownRootSection(MapSectionName(title));
  facts.synced = record.synced && !fresh_rename_[index];  // a new title has no page before
  facts.changed = record.changed;
  facts.paired = paired_;
  if (facts.page_present) {
    facts.page_modified = database_.ReadBoolean("Modified", false);
    facts.conflict_left = facts.page_modified && database_.ReadBoolean(kConflictLeftKey, false);
    if (!paired_) facts.same_text = database_.ReadText("Data", "") == text;
  }
  RecordDecision decision = DecideRecord(facts);
  if (decision == RecordDecision::kDeleteFromHandheld && keep_deleted_records_)
    decision = RecordDecision::kTakeToDesktop;
  bool left = false;
  bool asked_by_the_run = false;  // a preview lists the question and leaves both meanwhile
  if (decision == RecordDecision::kAsk) {
    // Changed on both sides: what each side changed since the two last agreed.
    std::string desktop_plain = database_.ReadText("Data", "");
    UnscrambleText(desktop_plain, key_);
    std::string handheld_plain = DesktopText(index);
    const FieldMerge merge =
        MergeFields(LastSyncedText(tmpl, title), desktop_plain, handheld_plain);
    if (merge_field_changes_ && merge.has_base && !merge.conflict &&
        MergePage(index, title, merge.merged, desktop_plain, handheld_plain)) {
      MarkSeenThisSession();
      plan_template_.clear();
      return;
    }
    const bool remembered = conflicts_.RepeatConflictChoice;
    plan_.Note({SyncPlan::kConflict, "Conflict", tmpl, title,
                remembered ? "answered as before: " +
                                 ConflictChoiceWords(conflicts_.RememberedConflictChoice)
                           : "changed on both sides: asked during the run"});
    asked_by_the_run = previewing_ && !remembered;
    const ConflictAnswer answer =
        asked_by_the_run
            ? ConflictAnswer(ConflictChoice::kLeave, false)
            : ResolveConflict(ConflictQuestionOf(tmpl, title, merge, FieldLabels(tmpl)));
    OpenPageSection(database_, tmpl, title);  // the question may have moved the database
    ConflictChoice choice = answer.choice;
    if (!answer.fields.empty()) {
      if (answer.fields.size() == merge.changes.size() &&
          MergePage(index, title, TakeFieldValues(merge, answer.fields), desktop_plain,
                    handheld_plain)) {
        MarkSeenThisSession();
        plan_template_.clear();
        return;
      }
      choice = ConflictChoice::kLeave;  // values that cannot be merged: nothing is lost
    }
    decision = choice == ConflictChoice::kKeepHandheld  ? RecordDecision::kTakeToDesktop
               : choice == ConflictChoice::kKeepDesktop ? RecordDecision::kSendToHandheld
                                                        : RecordDecision::kNothing;
    left = choice == ConflictChoice::kLeave;
  }

  switch (decision) {
    case RecordDecision::kTakeToDesktop: {
      const std::size_t actions = plan_.Actions().size();
      ApplySyncAction(SyncAction::kUpdateDesktop, record.id, text, title, tmpl, facts.page_present,
                      edits_beat_deletes_.contains(index)
                          ? std::optional(KeptChangedOnHandheldSummaryLine(title))
                          : std::nullopt);
      // Reported as an update of the desktop, as a new record always was.
      if (!facts.page_present && plan_.Actions().size() > actions)
        plan_.DescribeLast("new on the Pocket PC");
      break;
    }
    case RecordDecision::kKeepHandheldEdit:
      ApplySyncAction(SyncAction::kUpdateDesktop, record.id, text, title, tmpl, false,
                      KeptChangedOnHandheldSummaryLine(title));
      break;
    case RecordDecision::kSendToHandheld: {
      const std::string desktop_text = database_.ReadText("Data", "");
      ApplySyncAction(SyncAction::kUpdatePocketPC, record.id, desktop_text, title, tmpl, true);
      break;
    }
    case RecordDecision::kDeleteFromHandheld:
      ApplySyncAction(SyncAction::kDeleteFromPocketPC, record.id, text, title, tmpl, false);
      break;
    case RecordDecision::kAgree:
      // The same page on both sides: synchronised from now on, with nothing to send.
      last_synced_.Remember(tmpl, title, text);
      database_.WriteBoolean("Modified", false);
      database_.WriteBoolean("SyncDone", true);
      if (database_.KeyExist(TrsPath(kConflictLeftKey)))
        database_.KeyDelete(TrsPath(kConflictLeftKey));
      break;
    default:
      break;
  }
  if (left) {
    // Asked again by the next run, whatever the handheld's flags say by then.
    database_.WriteBoolean("Modified", true);
    database_.WriteBoolean(kConflictLeftKey, true);
    if (!asked_by_the_run) AddLines({LeftAsItIsSummaryLine(title)});
  } else if (desktop_title_[index] && decision != RecordDecision::kSendToHandheld &&
             decision != RecordDecision::kDeleteFromHandheld) {
    QueueRename(index);  // a replace line of the run carries the new title already
  }
  MarkSeenThisSession();
  plan_template_.clear();
}

ConflictAnswer SyncEngine::ResolveConflict(const ConflictQuestion& question) {
  return ::dvel::ResolveConflict(conflicts_, ui_, question);
}

// Writes the page as synchronised with `record_text` (scrambled) and queues the line the
// handheld needs (actions 2, 4 and 6). A change that no update line can carry is neither
// written nor queued: the page keeps its state for the next run.
void SyncEngine::ApplySyncAction(SyncAction action, int record_id, const std::string& record_text,
                                 const std::string& page_title, const std::string& template_section,
                                 bool positioned, const std::optional<std::string>& summary) {
  if (template_section.empty() || page_title.empty()) return;
  plan_template_ = template_section;
  std::string line;
  if (action == SyncAction::kUpdatePocketPC || action == SyncAction::kAddToPocketPC) {
    std::string plain = record_text;
    UnscrambleText(plain, key_);
    const UpdateLine update{action, record_id, plain, template_section, page_title};
    if (const std::string problem = UpdateLineProblem(update); !problem.empty()) {
      AddLines({NotSentSummaryLine(page_title)});
      plan_.DescribeLast(problem);
      return;
    }
    line = FormatUpdateLine(update);
  } else if (action == SyncAction::kDeleteFromPocketPC) {
    line = FormatDeleteLine(record_id);
  }

  if (summary) {
    AddLines({*summary});
  } else {
    AddSummaryLine(page_title, static_cast<int>(action));
  }
  if (!positioned) OpenPageSection(database_, template_section, page_title);
  database_.WriteBoolean("Modified", false);
  database_.WriteBoolean("SyncDone", true);
  database_.WriteText("Data", record_text);
  database_.WriteText("Key", page_title);
  if (database_.KeyExist(TrsPath(kConflictLeftKey))) database_.KeyDelete(TrsPath(kConflictLeftKey));
  // The copy written back for a page the desktop deleted is in the trash already; a page that
  // comes back to life is not.
  if (action == SyncAction::kDeleteFromPocketPC) {
    database_.WriteBoolean(kInTrashKey, true);
  } else if (database_.KeyExist(TrsPath(kInTrashKey))) {
    database_.KeyDelete(TrsPath(kInTrashKey));
  }
  if (!line.empty()) queue_.push_back({template_section, page_title, std::move(line)});
  if (action == SyncAction::kUpdatePocketPC) renames_queued_.insert(record_id);
  // The record goes from the handheld; otherwise both sides hold this text from now on.
  if (action == SyncAction::kDeleteFromPocketPC) {
    last_synced_.Forget(template_section, page_title);
  } else {
    last_synced_.Remember(template_section, page_title, record_text);
  }
  Step(SyncStep::kPageSynchronised);
}

// REQUIRES: the database is on the page section (HandleRecord leaves it there).
void SyncEngine::MarkSeenThisSession() {
  database_.WriteBoolean("SyncDoneThisSession", true);
  Step(SyncStep::kPageSeen);
}

struct SyncEngine::PageFlags {
  std::string template_section;
  std::string section;
  int id = 0;
  bool sync_done = false;
  bool seen = false;  // "SyncDoneThisSession"
  bool modified = false;
};

// Every page of the database in its order (template sections, then their page sections), read
// by searching the tree's runs: a lookup per page and key would resolve paths thousands of times.
std::vector<SyncEngine::PageFlags> SyncEngine::ReadPageFlags() {
  std::vector<PageFlags> pages;
  std::string template_name;
  int template_index = -1;
  for (const TrsSectionBelow& below : SectionsBelow(database_, [](const TrsSectionView& s) {
         return s.ParentId == 0 && IsTemplateSection(WideToNarrow(s.Name));
       })) {
    if (below.parent != template_index) {
      template_index = below.parent;
      template_name = WideToNarrow(database_.GetSectionItem(template_index)->Name);
    }
    const TrsSectionView page = *database_.GetSectionItem(below.section);
    const std::vector<bool> flags = ReadSectionFlags(
        database_, below.section, {u"SyncDone", u"SyncDoneThisSession", u"Modified"});
    pages.push_back(
        {template_name, WideToNarrow(page.Name), page.Id, flags[0], flags[1], flags[2]});
  }
  return pages;
}

bool SyncEngine::AnyPageSynchronised() {
  const std::vector<PageFlags> pages = ReadPageFlags();
  return std::any_of(pages.begin(), pages.end(), [](const PageFlags& p) { return p.sync_done; });
}

// The pages the handheld did not list: gone from the handheld when they were synchronised
// before, new on the desktop otherwise. A page changed since it was synchronised is kept and sent
// back; unpaired, every page is sent (SyncDecision.h).
void SyncEngine::SyncDesktopOnlyPages() {
  std::vector<PageFlags> pages = ReadPageFlags();
  GuardAgainstMassDeletion(pages);
  // Deleted together at the end: one at a time, each would move everything after it.
  std::unordered_set<int> deleted;
  std::vector<TrashPage> to_trash;
  for (const PageFlags& page : pages) {
    if (page.seen) continue;
    database_.SetRootSection(page.template_section);
    if (!database_.ChangeDownRootSection(page.section)) continue;
    const std::string title = database_.ReadText("Key", "");
    plan_template_ = page.template_section;
    const UnlistedDecision decision = DecideUnlisted(page.sync_done, page.modified, paired_);
    if (decision == UnlistedDecision::kDeleteFromDesktop) {
      // Deleted on the handheld: into the trash, unless the desktop deleted it first.
      if (!leaving_pages_.contains(page.id) && !database_.ReadBoolean(kInTrashKey, false))
        to_trash.push_back({page.template_section, title, database_.ReadText("Data", "")});
      deleted.insert(page.id);
      last_synced_.Forget(page.template_section, title);
      AddSummaryLine(title, static_cast<int>(SyncAction::kDeleteFromDesktop));
      continue;
    }
    const std::string data = database_.ReadText("Data", "");
    ApplySyncAction(SyncAction::kAddToPocketPC, 0, data, title, page.template_section, true,
                    decision == UnlistedDecision::kKeepDesktopEdit
                        ? std::optional(KeptChangedOnDesktopSummaryLine(title))
                        : std::nullopt);
  }
  PutManyInTrash(database_, to_trash, clock_.Now());
  plan_template_.clear();
  DeleteSectionsById(database_, deleted);
}

// Asks before the final pass deletes many synchronised pages the handheld no longer lists (see
// MassDeleteGuard.h). Kept pages become pages never synchronised: the pass sends them back.
void SyncEngine::GuardAgainstMassDeletion(std::vector<PageFlags>& pages) {
  if (!mass_delete_guard_ || !paired_) return;
  std::vector<PageFlags*> unlisted;
  int synchronised = 0;
  for (PageFlags& page : pages) {
    if (!page.sync_done || leaving_pages_.contains(page.id)) continue;
    ++synchronised;
    if (!page.seen && !page.modified) unlisted.push_back(&page);
  }
  const int count = static_cast<int>(unlisted.size());
  if (!MassDeleteNeedsAnswer(count, synchronised, records_.empty())) return;
  if (AskMassDelete(MassDeleteSide::kDesktop, count) == MassDeleteChoice::kDelete) return;
  AddLines({KeptPagesSummaryLine(count)});
  for (PageFlags* page : unlisted) {
    database_.SetRootSection(page->template_section);
    database_.ChangeDownRootSection(page->section);
    database_.WriteBoolean("SyncDone", false);
    page->sync_done = false;
  }
}

// The one save of a run: the pages and the queue that belongs to them. A preview goes as far as
// the save, so that what the save would refuse stops it as it would stop the run.
void SyncEngine::Commit() {
  queue_id_.clear();
  if (!queue_.empty()) {
    std::random_device random;
    const auto now = clock_.Now().time_since_epoch().count();
    queue_id_ = std::to_string(now) + "-" + std::to_string(random()) + std::to_string(random());
  }
  WriteSyncState(database_, {true, pairing_id_, queue_id_, queue_, renamed_});
  // Versions of pages gone from the desktop (deleted there, or renamed) describe nothing.
  last_synced_.KeepOnly([this](const std::string& tmpl, const std::string& title) {
    database_.SetRootSection(tmpl);
    return database_.SectionExist(MapSectionName(title));
  });
  last_synced_.Write(database_);
  // The trash never fails a run: its oldest pages make room first.
  if (const int dropped = MakeRoomInTrash(database_, entry_limit_); dropped > 0)
    AddLines({TrashMadeRoomSummaryLine(dropped)});
  RefuseWhatTheFileCannotHold();
  if (!previewing_) database_.Save();
}

// The whole result is in the tree by now and nothing is saved yet: a result the page database
// cannot hold stops the run here, and the caller puts the tree back as it was.
void SyncEngine::RefuseWhatTheFileCannotHold() {
  const int sections = database_.SectionItemCount();
  const int keys = database_.KeyItemCount();
  if (sections <= entry_limit_ && keys <= entry_limit_) return;
  const int pages =
      static_cast<int>(SectionsBelow(database_, [](const TrsSectionView& s) {
                         return s.ParentId == 0 && IsTemplateSection(WideToNarrow(s.Name));
                       }).size());
  // Each page taken away removes its section and (at least) the average of its keys.
  const int keys_per_page = std::max(1, pages > 0 ? keys / pages : 1);
  const int over = std::max(sections - entry_limit_,
                            (std::max(0, keys - entry_limit_) + keys_per_page - 1) / keys_per_page);
  throw Error(ErrorKind::kRefused, ResultTooLargeMessage(pages, over));
}

// After the commit, so that a handheld holds no id its desktop has not saved: a run stopped
// before this point, or a write that fails, leaves the two unpaired, and the next run deletes
// nothing. A write that stops half-way leaves a file that is no id.
void SyncEngine::WriteHandheldPairing() {
  if (handheld_pairing_ == pairing_id_) return;
  link_.WriteHandheldFile(link_.DataFilePath(kPairingFile), pairing_id_);
}

// The sent mark names the queue whose update file reached the handheld whole, and the agent
// removes the handheld's update file once it has applied it. A queue not named by the mark (its
// file never arrived, or the database was put back from a copy since) is taken as not sent.
SyncEngine::LastUpdateFile SyncEngine::WhatBecameOf(const StoredSyncState& stored) {
  if (stored.queue.empty() || stored.queue_id.empty()) return LastUpdateFile::kNotSent;
  std::string sent;
  try {
    // A queue id is a few dozen characters; anything much longer is no mark of ours.
    sent = ReadWholeFile(SentMarkFile(), 4096);
  } catch (const FileError&) {
    return LastUpdateFile::kNotSent;
  }
  if (sent != stored.queue_id) return LastUpdateFile::kNotSent;
  return link_.HandheldFileExists(link_.DataFilePath(kUpdateFile)) ? LastUpdateFile::kNotApplied
                                                                   : LastUpdateFile::kConsumed;
}

// Sends the queue as sync.upd, has the agent apply it (the agent removes the handheld's copy
// itself once it has read it) and starts the handheld application again. False when the update
// file could not be sent whole: the desktop's copy stays, and the queue in the database is
// sent with the next run.
bool SyncEngine::SendUpdatesToHandheld() {
  AddSummaryLine("", kSummaryUpdating);
  bool sent = true;
  const std::u16string handheld_file = link_.DataFilePath(kUpdateFile);
  if (queue_.empty()) {
    RemoveFile(LocalUpdateFile());
    RemoveFile(SentMarkFile());
    // An update file that an interrupted run left on the handheld is not this run's: the
    // agent started below must not apply it.
    if (link_.HandheldFileExists(handheld_file)) link_.DeleteHandheldFile(handheld_file);
  } else {
    // Written from the queue the database holds, which stays the record of what is to be sent:
    // replaced whole, but not worth a flush to the disk.
    WriteFileWithoutSync(LocalUpdateFile(), UpdateFileBytes(queue_));
    sent = link_.PushDesktopFile(LocalUpdateFile(), handheld_file);
    if (sent) {
      try {
        WriteFileAtomically(SentMarkFile(), queue_id_);
        RemoveFile(LocalUpdateFile());
      } catch (const FileError&) {
        // Without the mark the next run takes the queue for one never sent, and sends what the
        // handheld does not show again: nothing is lost.
      }
    }
  }
  // The agent applies whatever update file it finds. One that this run neither replaced nor
  // deleted is an interrupted run's, whose lines this run may have decided against (a delete of
  // a page edited since, a replace the user answered for the handheld): the agent is not started
  // on it, and the next run replaces or deletes it.
  if ((!queue_.empty() && sent) || !link_.HandheldFileExists(handheld_file))
    link_.StartHandheldProgram(kSyncProgram, u"update");
  link_.StartHandheldProgram(kVelProgram, std::nullopt);
  return sent;
}

void SyncEngine::StopOnDamagedSyncFile() {
  ui_.ShowMessage({"The sync file from the Pocket PC is damaged", "Sync Error", MsgIcon::kWarning,
                   kMsgOk, kMsgOk});
  link_.StartHandheldProgram(kVelProgram, std::nullopt);
  link_.Disconnect();
  connected_ = false;
  ui_.CloseSyncWindow();
}

// Something the run cannot go on without failed (a file of the data directory that cannot be
// written, say). The user is told, the handheld application runs again and the link is ended.
void SyncEngine::StopOnError(const std::string& what) {
  const char* stopped = previewing_ ? "The preview of the synchronisation stopped:\n"
                                    : "The synchronisation stopped:\n";
  ui_.ShowMessage({stopped + DisplayText(what), "Sync Error", MsgIcon::kWarning, kMsgOk, kMsgOk});
  StopLink();
}

// The end of a run that stops early: the handheld application runs again, the link is ended and
// the window closed.
void SyncEngine::StopLink() {
  if (connected_) {
    try {
      if (handheld_app_closed_) link_.StartHandheldProgram(kVelProgram, std::nullopt);
    } catch (const std::exception&) {
      // The link is ended below all the same.
    }
    link_.Disconnect();
    connected_ = false;
  }
  ui_.CloseSyncWindow();
}

void SyncEngine::SetMessage(const std::string& text) {
  ui_.SetSyncMessage(text);
}

void SyncEngine::AddSummaryLine(const std::string& page_title, int code) {
  AddLines(SummaryLines(code, page_title));
}

void SyncEngine::AddLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) plan_.AddSummaryLine(line, plan_template_);
  if (previewing_) return;  // a preview's lines are its plan, and no summary of a run
  if (holding_lines_) {
    held_lines_.insert(held_lines_.end(), lines.begin(), lines.end());
    return;
  }
  for (const std::string& line : lines) ui_.AddSyncSummaryLine(line);
}

// The question is listed in the plan; a preview shows what the deletion would do, so it goes on
// as if the user had said yes.
MassDeleteChoice SyncEngine::AskMassDelete(MassDeleteSide from, int pages) {
  plan_.Note({SyncPlan::kQuestion, "Question", "", std::to_string(pages) + " pages",
              MassDeleteQuestion(from, pages).situation + ": the run asks before it deletes them"});
  if (previewing_) return MassDeleteChoice::kDelete;
  return ui_.AskMassDelete(from, pages);
}

void SyncEngine::NoteIgnoredRecord(const HandheldRecordLine& record) {
  plan_.Note({SyncPlan::kIgnored, "Ignored", record.template_section, record.title,
              WhyDesktopIgnores(record)});
}

void SyncEngine::Step(SyncStep step) {
  if (step_observer_) step_observer_(step);
}

}  // namespace dvel
