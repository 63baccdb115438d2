/*
 * Builds the fixed-wording lines of the synchronisation summary and two messages. Most lines are a
 * label padded with dots, then ": " and a page title. That is the shape SplitSummaryLine in
 * SyncPlan.cpp splits back into label and subject. The framing lines carry no ": ", so they become
 * no plan actions.
 */
#include "device/sync/SyncSummary.h"

#include "device/link/SyncAction.h"

namespace dvel {

// Maps a SyncAction code, or one of the kSummary codes, to its lines. kSummaryStart and
// kSummaryComplete each add a " " blank line, and any other code gives no lines.
std::vector<std::string> SummaryLines(int code, std::string_view page_title) {
  const std::string title(page_title);
  switch (code) {
    case static_cast<int>(SyncAction::kUpdateDesktop):
      return {"Update Desktop........: " + title};
    case static_cast<int>(SyncAction::kUpdatePocketPC):
      return {"Update Pocket PC.....: " + title};
    case static_cast<int>(SyncAction::kDeleteFromDesktop):
      return {"Delete from Desktop...: " + title};
    case static_cast<int>(SyncAction::kDeleteFromPocketPC):
      return {"Delete from Pocket PC.: " + title};
    case static_cast<int>(SyncAction::kAddToPocketPC):
      return {"Add to Pocket PC......: " + title};
    case kSummaryUpdating:
      return {"Updating Pocket PC"};
    case kSummaryStart:
      return {"Starting Synchronisation", " "};
    case kSummaryComplete:
      return {" ", "Synchronisation with Pocket PC Complete"};
    default:
      return {};
  }
}

std::string NotSentSummaryLine(std::string_view page_title) {
  return "Not sent to Pocket PC.: " + std::string(page_title);
}

std::string ResentSummaryLine(std::string_view page_title) {
  return "Resent to Pocket PC...: " + std::string(page_title);
}

std::string DuplicateSummaryLine(std::string_view page_title) {
  return "Duplicate removed.....: " + std::string(page_title);
}

std::string DuplicateLeftSummaryLine(std::string_view page_title) {
  return "Duplicate on Pocket PC: " + std::string(page_title);
}

std::string MergedSummaryLine(std::string_view page_title) {
  return "Merged.......: " + std::string(page_title);
}

std::string LeftAsItIsSummaryLine(std::string_view page_title) {
  return "Left as it is......: " + std::string(page_title);
}

std::string KeptChangedOnHandheldSummaryLine(std::string_view page_title) {
  return "Kept, changed on the Pocket PC: " + std::string(page_title);
}

std::string KeptChangedOnDesktopSummaryLine(std::string_view page_title) {
  return "Kept, changed on the Desktop..: " + std::string(page_title);
}

// Singular only for exactly 1: 3 gives "3 oldest pages, to make room", and 0 also takes the
// plural.
std::string TrashMadeRoomSummaryLine(int pages) {
  return "Emptied from Trash....: " + std::to_string(pages) +
         (pages == 1 ? " oldest page, to make room" : " oldest pages, to make room");
}

std::string RenamedSummaryLine(std::string_view page_title) {
  return "Renamed, title in use: " + std::string(page_title);
}

std::string TitleTooLongSummaryLine(std::string_view title) {
  constexpr std::size_t kShown = 40;
  const std::string shown(title.substr(0, kShown));
  // Cuts to the first 40 bytes and marks the cut: a 45-byte title shows 40 bytes then "...", while
  // a 40-byte title shows whole.
  return "Title too long........: " + shown + (title.size() > kShown ? "..." : "");
}

// This line holds ": ", so a plan records it as an action labelled "First run with this Pocket
// PC".
std::string FirstPairingSummaryLine() {
  return "First run with this Pocket PC: nothing is deleted";
}

// A message rather than a summary line, broken with "\n". With pages 1010 and over 10, it asks the
// user to delete or export at least 10 pages.
std::string ResultTooLargeMessage(int pages, int over) {
  return "After this synchronisation the desktop would hold " + std::to_string(pages) + " pages, " +
         std::to_string(over) +
         " more than its page database can hold. Nothing was changed on either side.\n"
         "Delete or export at least " +
         std::to_string(over) + " pages, then synchronise again.";
}

std::string OtherDesktopSummaryLine() {
  return "Pocket PC paired with another desktop: nothing is deleted";
}

std::vector<std::string> HandheldNotUpdatedLines() {
  return {" ", "The Pocket PC could not be updated",
          "Its changes will be sent with the next synchronisation"};
}

}  // namespace dvel
