// Run once by the build: proves, for the ICU the project links, that its root collation rules at
// the store's strength order names of printable ASCII one character at a time, and writes the
// ranks of those characters with the versions they hold for into a header. A program on the same
// ICU and collation data then skips the proof (tens of millions of instructions, more than a
// short command's whole work) and only checks its locale's tailoring; on other versions it makes
// the proof itself.
//
//   root_ascii_proof OUTPUT_HEADER

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "storage/AsciiCollation.h"

namespace {

template <typename Bytes>
std::string List(const Bytes& bytes) {
  std::string out;
  for (const auto b : bytes) {
    if (!out.empty()) out += ", ";
    out += std::to_string(static_cast<int>(b));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: root_ascii_proof OUTPUT_HEADER\n");
    return 2;
  }
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::Collator> root(
      icu::Collator::createInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !root) {
    std::fprintf(stderr, "root_ascii_proof: ICU cannot create the root collator\n");
    return 1;
  }
  root->setStrength(icu::Collator::SECONDARY);
  const dvel::AsciiOrder order = dvel::ProveAsciiOrder(*root);
  UVersionInfo icu_version;
  u_getVersion(icu_version);
  UVersionInfo uca_version;
  ucol_getUCAVersion(root->toUCollator(), uca_version);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Written by root_ascii_proof at build time.\n#pragma once\n\n#include <cstdint>\n\n"
      << "namespace dvel {\n\n"
      << "inline constexpr bool kRootAsciiProven = " << (order.usable ? "true" : "false") << ";\n"
      << "inline constexpr std::uint8_t kProvenIcuVersion[] = {" << List(icu_version) << "};\n"
      << "inline constexpr std::uint8_t kProvenUcaVersion[] = {" << List(uca_version) << "};\n"
      << "inline constexpr std::uint8_t kRootAsciiRanks[] = {" << List(order.rank) << "};\n\n"
      << "}  // namespace dvel\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "root_ascii_proof: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
