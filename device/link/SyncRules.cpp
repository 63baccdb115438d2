/*
 * Decides which handheld records the desktop leaves alone and whether an update line can be sent.
 * DesktopIgnoresRecord and WhyDesktopIgnores test the same conditions in the same order, so the
 * reason given matches the verdict; TitleTooLongForDesktop reruns the first on a shortened copy.
 */
#include "device/link/SyncRules.h"

#include <stdexcept>

#include "device/link/HandheldDatabase.h"
#include "pages/PageSection.h"

namespace dvel {

bool DesktopIgnoresRecord(const HandheldRecordLine& record) {
  const std::string& name = record.template_section;
  return record.id == 0 || !IsTemplateSection(name) ||
         name.find_first_of("/\\") != std::string::npos || name.size() > kMaxDesktopSectionName ||
         record.title.empty() || record.title.size() > kMaxDesktopSectionName;
}

bool TitleTooLongForDesktop(const HandheldRecordLine& record) {
  if (record.title.size() <= kMaxDesktopSectionName) return false;
  // Cut the copy's title to the limit and retest: true only when the title's length is the
  // record's sole reason, so a 300-byte title on a record whose template name also holds "/" gives
  // false.
  HandheldRecordLine shorter = record;
  shorter.title.resize(kMaxDesktopSectionName);
  return !DesktopIgnoresRecord(shorter);
}

std::string WhyDesktopIgnores(const HandheldRecordLine& record) {
  const std::string& name = record.template_section;
  if (record.id == 0) return "the record has no id";
  if (!IsTemplateSection(name)) return "its template name begins with \"<\" or is empty";
  if (name.find_first_of("/\\") != std::string::npos)
    return "its template name holds \"/\" or \"\\\"";
  if (name.size() > kMaxDesktopSectionName) return "its template name is too long";
  if (record.title.empty()) return "the record has no title";
  if (record.title.size() > kMaxDesktopSectionName) return "its title is too long";
  return {};
}

std::string UpdateLineProblem(const UpdateLine& line) {
  // Delete lines carry no record text, so neither check applies to them.
  if (line.action == SyncAction::kDeleteFromPocketPC) return {};
  const std::size_t size = FormatUpdateLine(line).size();
  if (size > kMaxSyncText) {
    return "the update line has " + std::to_string(size) + " bytes, more than " +
           std::to_string(kMaxSyncText);
  }
  try {
    // The fields as the handheld would hold them after the update (synced, not changed); the
    // check's exception message becomes the problem text.
    HandheldDatabase::CheckRecordFields(
        {line.id, line.template_section, line.title, line.text, true, false});
  } catch (const HandheldRecordError& e) {
    return e.what();
  }
  return {};
}

}  // namespace dvel
