#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dvel {

// One thing a synchronisation does or meets: a page sent, taken, deleted or kept, a question it
// asks, a record it leaves alone. `kind` is a stable name for programs ("update-desktop"),
// `label` the words the summary list uses for it ("Update Desktop").
struct PlanAction {
  std::string kind;
  std::string label;
  std::string template_section;  // empty where the action is about no one page
  std::string title;             // the page's title, or what the line names ("12 pages")
  std::string detail;            // why, or what the run will ask; often empty
  bool operator==(const PlanAction&) const = default;
};

// The actions of one run in the order the run takes them. A run collects them from its summary
// lines, so every kind of line a run reports (and any it will report) is an action of its plan
// without more work; what the summary does not list (conflicts asked, questions, records left
// alone, an interrupted run to repair) is noted beside them. A preview and the run that follows
// it make the same plan from the same inputs.
class SyncPlan {
 public:
  // Kinds noted beside the summary lines.
  static constexpr const char* kConflict = "conflict";
  static constexpr const char* kQuestion = "question";
  static constexpr const char* kIgnored = "ignored";
  static constexpr const char* kRecovery = "recovery";

  void Clear();
  // A summary line "Label.....: title". Lines without a label (those that frame the run) are no
  // actions and are left out.
  void AddSummaryLine(std::string_view line, const std::string& template_section);
  void Note(PlanAction action);
  // Adds `detail` to the last action (the summary line cannot say it).
  void DescribeLast(const std::string& detail);

  const std::vector<PlanAction>& Actions() const { return actions_; }
  bool Empty() const { return actions_.empty(); }
  // How many actions of each label, in the order the labels first appear.
  std::vector<std::pair<std::string, std::size_t>> Counts() const;

  // What the plan was worked out from (both sides' inputs); a run that expects a plan applies it
  // only while the fingerprint is the same. Made by a preview and by a run that expects a plan;
  // empty otherwise.
  const std::string& Fingerprint() const { return fingerprint_; }
  void SetFingerprint(std::string fingerprint) { fingerprint_ = std::move(fingerprint); }

 private:
  std::vector<PlanAction> actions_;
  std::string fingerprint_;
};

// The label and the subject of a summary line ("Update Desktop", "title"); nothing for a line
// without them.
struct SummaryLineParts {
  std::string label;
  std::string subject;
};
bool SplitSummaryLine(std::string_view line, SummaryLineParts& parts);

// The kind's name for a label: lower case, words joined by "-" ("Kept, changed on the Desktop"
// gives "kept-changed-on-the-desktop").
std::string KindOfLabel(std::string_view label);

}  // namespace dvel
