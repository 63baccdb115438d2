/*
 * Frames and parses the records of the sync files: a five-byte decimal length padded with spaces,
 * the text, then an end mark. SyncFileReader holds a whole file in memory, and ReadSyncRecord
 * moves its position on record by record, throwing DamagedSyncFileError with the record's offset.
 * Above that layer, handheld record lines are six separator-delimited fields read leniently, while
 * update lines are split exactly and parsed strictly. JoinFields builds both kinds of line for
 * writing.
 */
#include "device/link/SyncFile.h"

#include <charconv>
#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace dvel {
namespace {

// The width of the length written before each record's text, padded with spaces.
constexpr std::size_t kLengthFieldSize = 5;

// The same six characters as isspace in the "C" locale, without depending on the locale.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Every BEL separates (update lines are read exactly).
std::vector<std::string_view> SplitExact(std::string_view text) {
  // Text without a BEL gives one field, and empty text one empty field; "a\a\ab" gives three, with
  // an empty middle one.
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t bel = text.find(kSyncFieldSeparator, start);
    if (bel == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, bel - start));
    start = bel + 1;
  }
}

std::optional<int> ParseExactInt(std::string_view s) {
  int value = 0;
  // Empty text and a leading '+' are refused. from_chars must then use every character, so " 12"
  // and "12x" fail, and a value out of int range fails too.
  if (s.empty() || s.front() == '+') return std::nullopt;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

SyncFileReader SyncFileReader::Open(const std::filesystem::path& file, std::uint64_t max_size) {
  return SyncFileReader(ReadWholeFile(file, max_size), file);
}

std::optional<SyncFileReader> SyncFileReader::OpenIfPresent(const std::filesystem::path& file) {
  std::optional<std::string> bytes = ReadFileIfPresent(file, kMaxSyncFileSize);
  if (!bytes) return std::nullopt;
  return SyncFileReader(std::move(*bytes), file);
}

bool ReadSyncRecord(SyncFileReader& in, std::string& text) {
  text.clear();
  if (in.AtEnd()) return false;
  const std::string& b = in.bytes_;
  const std::size_t start = in.pos_;
  // Moves the position to the end of the bytes before throwing, so the reader does not stay on the
  // damaged record.
  auto damaged = [&](const std::string& what) -> bool {
    in.pos_ = b.size();
    throw DamagedSyncFileError(in.name_, start, what);
  };
  if (b.size() - start < kLengthFieldSize) damaged("the record ends inside its length field");

  // The field is a run of whitespace, at least one digit, then only spaces: "12   " and "  7  "
  // are read, while "1 2  " and "-3   " are refused.
  const std::string_view field(b.data() + start, kLengthFieldSize);
  std::size_t i = 0;
  while (i < field.size() && IsCSpace(field[i])) ++i;
  std::size_t length = 0;
  const std::size_t digits_start = i;
  while (i < field.size() && IsDigit(field[i])) length = length * 10 + (field[i++] - '0');
  if (i == digits_start) damaged("the record length is not a number");
  while (i < field.size() && field[i] == ' ') ++i;
  if (i != field.size()) damaged("the record length is not a number");
  if (length > kMaxSyncText) damaged("the record is longer than " + std::to_string(kMaxSyncText));

  const std::size_t text_start = start + kLengthFieldSize;
  // Compared as a difference, so the check cannot overflow.
  if (b.size() - text_start < length) damaged("the record ends before its length");
  text.assign(b, text_start, length);

  // Resynchronise on the next end mark: anything before it does not belong to a record.
  const std::size_t mark = b.find(kSyncEndMark, text_start + length);
  // Without a further end mark, the position goes to the end and the next call returns false.
  in.pos_ = mark == std::string::npos ? b.size() : mark + 1;
  return true;
}

void WriteSyncRecord(std::string& out, std::string_view text) {
  if (text.size() > kMaxSyncText) {
    throw SyncRecordTooLongError("a sync record text of " + std::to_string(text.size()) +
                                 " bytes is longer than " + std::to_string(kMaxSyncText));
  }
  // A zero byte is refused with the same error type as an overlong text.
  if (text.find('\0') != std::string_view::npos) {
    throw SyncRecordTooLongError("a sync record text cannot hold a zero byte");
  }
  std::string length = std::to_string(text.size());
  // A length of 42 is written "42   ".
  length.resize(kLengthFieldSize, ' ');
  out += length;
  out += text;
  out += kSyncEndMark;
}

std::string FrameSyncRecord(std::string_view text) {
  std::string out;
  WriteSyncRecord(out, text);
  return out;
}

void AppendSyncRecordToFile(const std::filesystem::path& file, std::string_view text) {
  const std::string record = FrameSyncRecord(text);
  OpenOptions options;
  options.access = FileAccessMode::kWrite;
  options.disposition = FileDisposition::kCreateOrAppend;
  std::unique_ptr<File> out = CurrentFileSystem().Open(file, options);
  // The size before writing is kept so a failed write can be cut back to it.
  const FileInfo before = out->Info();
  if (before.kind != FileKind::kRegular) throw FileError(file, "is not a regular file");
  // Written as a subtraction, so adding the record's size to the file's size cannot overflow.
  if (before.size > kMaxSyncFileSize - record.size())
    throw FileError(file, "is too large to take another record");
  try {
    out->Write(record);
  } catch (const FileError& e) {
    // Half a record would make the whole file unreadable for the agent: take it back.
    try {
      out->Truncate(before.size);
    } catch (const FileError&) {
      // The reader reports the damaged file then.
    }
    // The original detail and code are carried into the new error.
    throw FileError(file, "cannot append a record: " + e.detail(), e.code());
  }
  out->Close();
}

// Reads like atoi: leading whitespace, an optional sign, then digits up to the first non-digit; ""
// gives 0 and " 12abc" gives 12. The running value is capped at INT_MAX + 1, so a long negative
// number gives INT_MIN and a long positive one INT_MAX.
int ParseLeadingInt(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && IsCSpace(field[i])) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  long long value = 0;
  while (i < field.size() && IsDigit(field[i])) {
    value = value * 10 + (field[i++] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

std::optional<HandheldRecordLine> SplitHandheldRecordLine(std::string_view line) {
  // Anything from the first zero byte on is ignored.
  line = line.substr(0, line.find('\0'));
  std::string_view fields[6];
  std::size_t pos = 0;
  for (auto& field : fields) {
    while (pos < line.size() && line[pos] == kSyncFieldSeparator) ++pos;
    if (pos >= line.size()) return std::nullopt;
    const std::size_t end = std::min(line.find(kSyncFieldSeparator, pos), line.size());
    field = line.substr(pos, end - pos);
    pos = end;
  }
  HandheldRecordLine record;
  record.id = ParseLeadingInt(fields[0]);
  record.template_section = fields[1];
  record.title = fields[2];
  // Any non-zero value counts as set.
  record.synced = ParseLeadingInt(fields[3]) != 0;
  record.changed = ParseLeadingInt(fields[4]) != 0;
  record.text = fields[5];
  return record;
}

std::vector<HandheldRecordLine> ReadHandheldRecordFile(const std::filesystem::path& file) {
  SyncFileReader in = SyncFileReader::Open(file, kMaxHandheldSyncFileSize);
  std::vector<HandheldRecordLine> records;
  std::string text;
  while (true) {
    // The offset is taken before the read so the error can point at this record.
    const std::size_t start = in.offset();
    if (!ReadSyncRecord(in, text)) break;
    std::optional<HandheldRecordLine> record = SplitHandheldRecordLine(text);
    if (!record) throw DamagedSyncFileError(file, start, "the record has fewer than six fields");
    records.push_back(std::move(*record));
  }
  return records;
}

namespace {

// Fields joined by the separator, in one allocation: lines are made for every record of a run.
template <typename... Fields>
std::string JoinFields(const Fields&... fields) {
  std::string line;
  // One byte per field is reserved for a separator, including the trailing one removed below.
  line.reserve((std::string_view(fields).size() + ...) + sizeof...(fields));
  ((line.append(fields), line.push_back(kSyncFieldSeparator)), ...);
  line.pop_back();
  return line;
}

}  // namespace

std::string JoinHandheldRecordLine(const HandheldRecordLine& r) {
  return JoinFields(std::to_string(r.id), r.template_section, r.title,
                    std::string_view(r.synced ? "1" : "0"), std::string_view(r.changed ? "1" : "0"),
                    r.text);
}

std::string FormatUpdateLine(const UpdateLine& line) {
  switch (line.action) {
    case SyncAction::kUpdatePocketPC:
    case SyncAction::kAddToPocketPC:
      // Update lines put text before template section and title, an order unlike the record
      // line's.
      return JoinFields(std::to_string(static_cast<int>(line.action)), std::to_string(line.id),
                        line.text, line.template_section, line.title);
    case SyncAction::kDeleteFromPocketPC:
      return FormatDeleteLine(line.id);
    default:
      throw std::invalid_argument("no update line is sent for action " +
                                  std::to_string(static_cast<int>(line.action)));
  }
}

std::string FormatDeleteLine(int id) {
  // Id 17 gives "4", a BEL, then "17%"; 4 is kDeleteFromPocketPC.
  return "4" + std::string(1, kSyncFieldSeparator) + std::to_string(id) + "%";
}

std::optional<UpdateLine> ParseUpdateLine(std::string_view text) {
  const std::vector<std::string_view> f = SplitExact(text);
  // SplitExact always returns at least one field, so f[0] exists.
  const std::optional<int> action = ParseExactInt(f[0]);
  if (!action) return std::nullopt;
  UpdateLine line;
  // Any integer is cast here; the checks below refuse every action but the three that are sent.
  line.action = static_cast<SyncAction>(*action);
  if (line.action == SyncAction::kDeleteFromPocketPC) {
    // A delete line has exactly two fields, and the second ends in '%'.
    if (f.size() != 2 || !f[1].ends_with('%')) return std::nullopt;
    const std::optional<int> id = ParseExactInt(f[1].substr(0, f[1].size() - 1));
    if (!id) return std::nullopt;
    line.id = *id;
    return line;
  }
  if (line.action != SyncAction::kUpdatePocketPC && line.action != SyncAction::kAddToPocketPC) {
    return std::nullopt;
  }
  // Exactly five fields, so none of the texts can hold a separator.
  if (f.size() != 5) return std::nullopt;
  const std::optional<int> id = ParseExactInt(f[1]);
  if (!id) return std::nullopt;
  line.id = *id;
  line.text = f[2];
  line.template_section = f[3];
  line.title = f[4];
  return line;
}

}  // namespace dvel
