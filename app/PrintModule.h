#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pages/PageTemplate.h"

// The page drawing of the windows, for velctl, which must not load Qt for its other commands:
// the drawing is built into a module of its own (dvel-print.so, from gui/) that velctl loads
// only when it is asked for a PDF. The module and velctl come from one build, so the job is
// handed over as it is; the entry point's name carries the version of PrintJob, so that a module
// of another build is never called with a job it would read differently.

namespace dvel {

struct PrintJob {
  std::vector<PageTemplate> pages;      // one PDF page each, computed times already worked out
  std::array<std::uint32_t, 4> colors;  // background, field, border, text (0x00BBGGRR)
  std::string title;                    // the PDF's title, UTF-8
};

}  // namespace dvel

// The module's entry point: the PDF of `job` into `pdf`. Returns 0, or 1 with the reason in
// `error`. Never throws.
extern "C" int dvel_render_pdf_1(const dvel::PrintJob* job, std::string* pdf, std::string* error);

namespace dvel {

inline constexpr const char* kPrintModuleFile = "dvel-print.so";
inline constexpr const char* kRenderPdfEntry = "dvel_render_pdf_1";

// Where the module is looked for, in this order: beside the program (the build tree), then the
// folder it is installed in, relative to the program's.
std::vector<std::filesystem::path> PrintModulePlaces(const std::filesystem::path& program_dir);

// The PDF of `job`, drawn by the module found in PrintModulePlaces of the running program's
// folder. Throws Error (kFile) naming the module when it is missing or cannot be loaded, and
// when it could not draw.
std::string RenderPdf(const PrintJob& job);

}  // namespace dvel
