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
  HandheldRecordLine shorter = record;
  shorter.title.resize(kMaxDesktopSectionName);
  return !DesktopIgnoresRecord(shorter);
}

std::string UpdateLineProblem(const UpdateLine& line) {
  if (line.action == SyncAction::kDeleteFromPocketPC) return {};
  const std::size_t size = FormatUpdateLine(line).size();
  if (size > kMaxSyncText) {
    return "the update line has " + std::to_string(size) + " bytes, more than " +
           std::to_string(kMaxSyncText);
  }
  try {
    HandheldDatabase::CheckRecordFields(
        {line.id, line.template_section, line.title, line.text, true, false});
  } catch (const HandheldRecordError& e) {
    return e.what();
  }
  return {};
}

}  // namespace dvel
