#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dvel {

// The summary list of a synchronisation: one line per action taken, framed by the start and
// completion lines. Codes 1 to 6 are the actions (SyncAction); the others frame the run.
inline constexpr int kSummaryUpdating = 97;  // "Updating Pocket PC"
inline constexpr int kSummaryStart = 98;     // "Starting Synchronisation" and a blank line
inline constexpr int kSummaryComplete = 99;  // a blank line and "... Complete"

// The lines that `code` appends, `page_title` filled in where the line names a page. No line for
// an action that exchanges nothing or is never reported (0 and 5, the latter being reported
// as 1).
std::vector<std::string> SummaryLines(int code, std::string_view page_title);

// A change that could not be put into an update line: the page keeps its state for the next run.
std::string NotSentSummaryLine(std::string_view page_title);

// A change an earlier run queued and the handheld does not show: sent again.
std::string ResentSummaryLine(std::string_view page_title);

// A copy of a page on the handheld that an update applied twice made: removed from the handheld.
std::string DuplicateSummaryLine(std::string_view page_title);

// Copies of a page on the handheld that could not be told apart from the user's own records:
// left there, for the user to look at.
std::string DuplicateLeftSummaryLine(std::string_view page_title);

// A page changed on both sides in different fields (or field by field as the user chose): the
// values of both went into one page, written to the desktop and sent to the handheld.
std::string MergedSummaryLine(std::string_view page_title);

// A page changed on both sides and left as it is on both (the conflict answer, or no answer).
std::string LeftAsItIsSummaryLine(std::string_view page_title);

// A page deleted on one side and changed on the other since: kept, and brought back to the side
// that deleted it.
std::string KeptChangedOnHandheldSummaryLine(std::string_view page_title);
std::string KeptChangedOnDesktopSummaryLine(std::string_view page_title);

// A handheld record whose title names another record's page on the desktop: it came to the
// desktop as `page_title`, and the handheld gets that title too.
std::string RenamedSummaryLine(std::string_view page_title);

// A handheld record left out because its title is too long for a page of the desktop.
std::string TitleTooLongSummaryLine(std::string_view title);

// The oldest `pages` of the trash were removed, so that the page database's file holds the
// result of the run.
std::string TrashMadeRoomSummaryLine(int pages);

// A run between a desktop and a handheld whose synchronisation flags do not speak of each other
// (SyncPairing.h): nothing is deleted on either side.
std::string FirstPairingSummaryLine();
std::string OtherDesktopSummaryLine();

// Why a run stopped whose result the page database cannot hold, and what the user can do: the
// result's `pages`, `over` of them too many.
std::string ResultTooLargeMessage(int pages, int over);

// The closing lines of a run whose update file could not be sent to the handheld.
std::vector<std::string> HandheldNotUpdatedLines();

}  // namespace dvel
