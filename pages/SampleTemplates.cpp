#include "pages/SampleTemplates.h"

#include "pages/PagesFolder.h"
#include "platform/AtomicFile.h"

namespace dvel {

void CopySampleTemplates(const std::filesystem::path& data_dir) {
  const std::filesystem::path folder = PagesFolder(data_dir);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw FileError(folder, "cannot create the folder: " + ec.message());
  for (const SampleTemplateFile& file : SampleTemplateFiles()) {
    const std::filesystem::path target = folder / std::filesystem::path(file.name);
    if (std::filesystem::exists(target, ec)) continue;
    WriteFileAtomically(target, file.data);
  }
}

}  // namespace dvel
