/*
 * Splits summary lines into a label and a subject and turns them into a SyncPlan's actions, with a
 * kind made from the label. Other actions are noted directly, and Counts tallies all of them by
 * label.
 */
#include "device/sync/SyncPlan.h"

#include <algorithm>

namespace dvel {

namespace {

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool SplitSummaryLine(std::string_view line, SummaryLineParts& parts) {
  // "Label.......: subject": the label ends where the run of dots or the colon begins.
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view label = line.substr(0, colon);
  while (!label.empty() && (label.back() == '.' || label.back() == ' ')) label.remove_suffix(1);
  if (label.empty()) return false;
  parts.label = std::string(label);
  parts.subject = std::string(line.substr(colon + 2));
  return true;
}

std::string KindOfLabel(std::string_view label) {
  std::string kind;
  bool gap = false;
  for (const char c : label) {
    if (!IsWordByte(c)) {
      // Any run of non-word bytes becomes one "-", and only between words, so leading and trailing
      // punctuation adds none.
      gap = !kind.empty();
      continue;
    }
    if (gap) kind += '-';
    gap = false;
    kind += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return kind;
}

void SyncPlan::Clear() {
  actions_.clear();
  fingerprint_.clear();
}

void SyncPlan::AddSummaryLine(std::string_view line, const std::string& template_section) {
  SummaryLineParts parts;
  if (!SplitSummaryLine(line, parts)) return;
  actions_.push_back(
      {KindOfLabel(parts.label), parts.label, template_section, parts.subject, std::string()});
}

void SyncPlan::Note(PlanAction action) {
  actions_.push_back(std::move(action));
}

void SyncPlan::DescribeLast(const std::string& detail) {
  if (!actions_.empty()) actions_.back().detail = detail;
}

std::vector<std::pair<std::string, std::size_t>> SyncPlan::Counts() const {
  std::vector<std::pair<std::string, std::size_t>> counts;
  for (const PlanAction& a : actions_) {
    // Grouped by label, not by kind, with a linear search for each action.
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const auto& c) { return c.first == a.label; });
    if (it == counts.end()) {
      counts.emplace_back(a.label, 1);
    } else {
      ++it->second;
    }
  }
  return counts;
}

}  // namespace dvel
