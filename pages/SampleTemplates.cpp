/*
 * Writes the built-in sample templates into a data directory's Pages folder, leaving any file of
 * the same name as it is.
 */
#include "pages/SampleTemplates.h"

#include "pages/PagesFolder.h"
#include "platform/AtomicFile.h"

namespace dvel {

void CopySampleTemplates(const std::filesystem::path& data_dir) {
  const std::filesystem::path folder = PagesFolder(data_dir);
  CreateDirectories(folder);
  for (const SampleTemplateFile& file : SampleTemplateFiles()) {
    const std::filesystem::path target = folder / std::filesystem::path(file.name);
    if (PathExists(target)) continue;
    WriteFileAtomically(target, file.data);
  }
}

}  // namespace dvel
