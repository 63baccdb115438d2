#pragma once

#include <cstddef>
#include <string>

#include "device/link/SyncFile.h"

namespace dvel {

// What the desktop and the handheld's agent must agree on about which records travel.

// The page database file holds a section name in at most this many bytes.
inline constexpr std::size_t kMaxDesktopSectionName = 255;

// A handheld record the desktop leaves alone: id 0 (or an id that is not a number), a template
// name beginning with "<", one holding "/" or "\" (no template file can have that name), or a
// template name or title too long to name a section of the page database. The agent must not
// count such a record as exchanged, or a later edit would make it look deleted on the desktop.
bool DesktopIgnoresRecord(const HandheldRecordLine& record);
// Whether the desktop leaves the record alone for its title alone, too long for a section name:
// the run says so.
bool TitleTooLongForDesktop(const HandheldRecordLine& record);
// Why the desktop leaves the record alone, in words; empty when it does not.
std::string WhyDesktopIgnores(const HandheldRecordLine& record);

// Why a change cannot be sent as `line`: the update line would not fit a sync record, or the
// record it gives the handheld could not be listed in the handheld's own sync file (an empty
// field, a BEL or a zero byte, or too long), which would make the agent refuse the whole update
// file. Empty when the line can be sent.
std::string UpdateLineProblem(const UpdateLine& line);

}  // namespace dvel
