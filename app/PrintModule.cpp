/*
 * Finds the print module beside the running program or in its installed folder, loads it with
 * dlopen, looks up its versioned entry point and has it draw the PDF. Each step that fails throws
 * a file error naming the module.
 */
#include "app/PrintModule.h"

#include <dlfcn.h>

#include "platform/Error.h"

#ifndef DVEL_PRINT_MODULE_DIR
// Relative to the program's folder: a program in /usr/bin looks in /usr/lib/dvel.
#define DVEL_PRINT_MODULE_DIR "../lib/dvel"
#endif

namespace dvel {

namespace {

std::filesystem::path ProgramDirectory() {
  std::error_code ec;
  // The running program's own path, as the Linux /proc file system links it.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw Error(ErrorKind::kFile, "the program's own folder is unknown: " + ec.message());
  return program.parent_path();
}

}  // namespace

std::vector<std::filesystem::path> PrintModulePlaces(const std::filesystem::path& program_dir) {
  return {program_dir / kPrintModuleFile,
          (program_dir / DVEL_PRINT_MODULE_DIR / kPrintModuleFile).lexically_normal()};
}

std::string RenderPdf(const PrintJob& job) {
  const std::vector<std::filesystem::path> places = PrintModulePlaces(ProgramDirectory());
  const std::filesystem::path* found = nullptr;
  for (const std::filesystem::path& place : places) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(place, ec)) {
      found = &place;
      break;
    }
  }
  if (found == nullptr) {
    std::string tried;
    // Names every place tried, joined as "first nor second".
    for (const std::filesystem::path& place : places)
      tried += (tried.empty() ? "" : " nor ") + place.string();
    throw Error(ErrorKind::kFile, "the print module is missing: there is no " + tried);
  }
  // Never closed: Qt keeps threads and handlers of its own until the process ends.
  void* module = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    throw Error(ErrorKind::kFile, "the print module " + found->string() + " cannot be loaded: " +
                                      (why != nullptr ? why : "unknown reason"));
  }
  using Entry = decltype(&dvel_render_pdf_1);
  // The pointer type comes from the entry point's own declaration, so the call below has the
  // signature the module was built with.
  auto* entry = reinterpret_cast<Entry>(dlsym(module, kRenderPdfEntry));
  if (entry == nullptr) {
    throw Error(ErrorKind::kFile, "the print module " + found->string() +
                                      " is of another version (it has no " + kRenderPdfEntry + ")");
  }
  std::string pdf;
  std::string error;
  // The entry point reports by its return value, not by throwing; 1 comes with its reason in
  // error.
  if (entry(&job, &pdf, &error) != 0) throw Error(ErrorKind::kFile, "the PDF: " + error);
  return pdf;
}

}  // namespace dvel
