#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "user/UserInterface.h"

namespace dvel {

// Formats a date the way the user's short date format does (injected: the windows use the
// locale, tests a fixed format). Returns Windows-1252 text.
using ShortDateFormatter = std::function<std::string(std::chrono::year_month_day)>;

// The five title suggestions of the new-page dialog, in order: the stem; the stem and today's
// date; today's date; "W/c " and the Monday of this week; "W/e " and the coming Sunday (today
// itself on a Monday or a Sunday).
std::vector<std::string> PrepareSuggestions(const std::string& title_stem,
                                            std::chrono::year_month_day today,
                                            const ShortDateFormatter& format_date);

// The text the new-page dialog refuses an empty title with, and its caption.
inline constexpr const char* kEmptyTitleText = "Please enter a title for this page";
inline constexpr const char* kNewPageCaption = "New Page";
inline constexpr const char* kPageExistsText =
    "That page already exists\nPlease choose another name";
inline constexpr const char* kPageExistsCaption = "Page Exists";

// Why a title is refused: it is longer than the `max_length` characters the title field holds.
std::string TitleTooLongText(std::size_t max_length);

// The question before a page is deleted: it names the page and its template, and No is its
// default, so that a slip of the Enter key deletes nothing.
MessageRequest DeleteQuestion(const std::string& template_name, const std::string& title);

}  // namespace dvel
