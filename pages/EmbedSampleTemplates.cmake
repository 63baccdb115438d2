# Writes OUT, a C++ source that holds the bytes of each file of FILES (separated by |) so that the
# program and velctl carry the sample templates without looking for them on disk.
string(REPLACE "|" ";" FILES "${FILES}")
set(body "")
set(entries "")
set(n 0)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char kFile${n}[] = {${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", std::string_view(reinterpret_cast<const char*>(kFile${n}), ${size})},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from data/templates by EmbedSampleTemplates.cmake; do not edit.
#include \"pages/SampleTemplates.h\"

namespace dvel {
namespace {
${body}}  // namespace

const std::vector<SampleTemplateFile>& SampleTemplateFiles() {
  static const std::vector<SampleTemplateFile> files = {
${entries}  };
  return files;
}

}  // namespace dvel
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
