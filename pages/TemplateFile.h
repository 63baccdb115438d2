#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pages/PageTemplate.h"
#include "platform/Error.h"
#include "user/Scramble.h"

namespace dvel {

// A record text holds at most this many bytes; longer records are cut when read and refused when
// compiled.
constexpr std::size_t kMaxTemplateRecord = 2047;

// A template file or template source that cannot be read as its format says. The message names
// the file and the offset or line. A template file read is broken (ErrorKind::kFile); a source
// compiled holds what no template can (ErrorKind::kRefused).
class TemplateFormatError : public Error {
 public:
  explicit TemplateFormatError(const std::string& message, ErrorKind kind = ErrorKind::kFile)
      : Error(kind, message) {}
};

// Splits a record at runs of ","; leading and trailing separators give no token, so no token is
// empty.
std::vector<std::string> TokeniseRecord(std::string_view record);

// Reads the record at `offset` of a template file image: five ASCII digits giving the length n,
// then n scrambled bytes. Returns false at the end of the data (fewer than five bytes left).
// Otherwise `text` is the unscrambled text (at most kMaxTemplateRecord bytes; the rest of a longer
// record is skipped; a record cut short by the end of the file gives what is there) and `offset`
// moves past the record. Throws TemplateFormatError when the five bytes are not digits.
bool ReadTemplateRecord(std::string_view data, std::size_t& offset, std::string& text,
                        const ScrambleKey& key);

// Fills FieldCount, SecondText, TitleStem, the header integers, Fields (Index set, values empty)
// and PageHeight of `page` from a template file image; records missing at the end read as empty
// texts. Throws TemplateFormatError (naming `file`) for a broken record length, and for what no
// page can show: a field count beyond kMaxTemplateFields, a list area whose first index, end or
// row step lies beyond it, a field position or size beyond kMaxPageCoordinate either way.
constexpr std::int32_t kMaxTemplateFields = 4096;
// The largest extent of a window on this system's display (X11 coordinates are 16-bit).
constexpr std::int32_t kMaxPageCoordinate = 32767;
void ParseTemplateFile(std::string_view data, const std::string& file, const ScrambleKey& key,
                       PageTemplate& page);

// The largest template file read: the seven header records and kMaxTemplateFields field records,
// each at most five digits and 99999 bytes. Anything after them is never read, so a larger file
// is not a template.
inline constexpr std::uint64_t kMaxTemplateFileSize =
    std::uint64_t{7 + kMaxTemplateFields} * (5 + 99999);
// The largest template source compiled: as many lines of at most kMaxTemplateRecord
// Windows-1252 characters, each of which takes at most 3 bytes of UTF-8, and a CR LF.
inline constexpr std::uint64_t kMaxTemplateSourceSize =
    std::uint64_t{7 + kMaxTemplateFields} * (3 * kMaxTemplateRecord + 2);

// One field record (12 tokens; missing ones read as 0, the label as empty).
TemplateField ParseFieldRecord(std::string_view record);

// The template tool: a UTF-8 source, one record text per line (a final line break ends the last
// record), into the file image: each record as five digits and the scrambled Windows-1252 text.
// Throws TemplateFormatError naming the line for a character Windows-1252 lacks, a record over
// kMaxTemplateRecord bytes, or one the key would scramble into a zero byte.
std::string CompileTemplateSource(std::string_view utf8_source, const ScrambleKey& key);

// The record texts of a template file image, in file order (Windows-1252). Unlike the loader,
// which cuts them, refuses a record over kMaxTemplateRecord bytes (TemplateFormatError naming
// the record).
std::vector<std::string> ReadTemplateRecords(std::string_view data, const ScrambleKey& key);

}  // namespace dvel
