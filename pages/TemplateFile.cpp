/*
 * Reads and writes template file images: a run of records, each five ASCII digits giving a length
 * n followed by n scrambled bytes. ReadTemplateRecord is the single record reader.
 * ParseTemplateFile pulls records through it in a fixed order: the field count, two texts, an
 * unused record, three rows of header integers, then one record per field. ReadTemplateRecords
 * lists every record for inspection, and CompileTemplateSource builds an image from UTF-8 lines.
 * Numbers inside records go through ReadLeadingNumber, so malformed tokens read as 0 rather than
 * failing.
 */
#include "pages/TemplateFile.h"

#include <algorithm>

#include "pages/TimeText.h"
#include "storage/rsUtils.h"

namespace dvel {

// Empty slots keep no position. For example, ",12,,7," skips the leading comma, takes "12", skips
// the run ",,", takes "7", and the trailing comma leaves i at the end, giving {"12","7"}. Any
// later token therefore moves one place left.
std::vector<std::string> TokeniseRecord(std::string_view record) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < record.size()) {
    while (i < record.size() && record[i] == ',') ++i;
    if (i == record.size()) break;
    // find gives npos when no comma remains, and min turns that into the record's end.
    const std::size_t end = std::min(record.find(',', i), record.size());
    tokens.emplace_back(record.substr(i, end - i));
    i = end;
  }
  return tokens;
}

bool ReadTemplateRecord(std::string_view data, std::size_t& offset, std::string& text,
                        const ScrambleKey& key) {
  text.clear();
  // Testing offset first keeps data.size() - offset from wrapping. Fewer than five bytes left is
  // the normal end of the data, not an error.
  if (offset > data.size() || data.size() - offset < 5) return false;
  std::size_t n = 0;
  for (std::size_t k = 0; k < 5; ++k) {
    const char c = data[offset + k];
    if (c < '0' || c > '9')
      throw TemplateFormatError("bad record length at offset " + std::to_string(offset));
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  offset += 5;
  // A length beyond the data is clamped, so a truncated last record yields what is there. offset
  // advances by available, not by the cut length. For example, n = 3000 with all bytes present
  // keeps 2047 bytes and moves offset by 3005.
  const std::size_t available = std::min(n, data.size() - offset);
  text.assign(data.substr(offset, std::min(available, kMaxTemplateRecord)));
  offset += available;
  UnscrambleText(text, key);
  return true;
}

namespace {

// A missing index reads as 0. The narrowing to int32 keeps the value because ReadLeadingNumber
// saturates within int range.
std::int32_t IntToken(const std::vector<std::string>& tokens, std::size_t i) {
  return i < tokens.size() ? static_cast<std::int32_t>(ReadLeadingNumber(tokens[i])) : 0;
}
// Negative numbers wrap in the cast: "-1" gives 4294967295.
std::uint32_t UnsignedToken(const std::vector<std::string>& tokens, std::size_t i) {
  return static_cast<std::uint32_t>(IntToken(tokens, i));
}

}  // namespace

TemplateField ParseFieldRecord(std::string_view record) {
  const std::vector<std::string> t = TokeniseRecord(record);
  TemplateField f;
  f.Kind = IntToken(t, 0);
  f.Left = IntToken(t, 1);
  f.Top = IntToken(t, 2);
  f.Width = IntToken(t, 3);
  f.Height = IntToken(t, 4);
  f.TextFormat = UnsignedToken(t, 5);
  f.Token7 = UnsignedToken(t, 6);
  // The label is one token, so it cannot contain a comma.
  f.Label = t.size() > 7 ? t[7] : std::string();
  f.MaxLength = IntToken(t, 8);
  f.Token10 = UnsignedToken(t, 9);
  f.Token11 = UnsignedToken(t, 10);
  f.Token12 = UnsignedToken(t, 11);
  return f;
}

void ParseTemplateFile(std::string_view data, const std::string& file, const ScrambleKey& key,
                       PageTemplate& page) {
  std::size_t offset = 0;
  std::string record;
  // Returns a reference to the one shared record buffer, so each result must be used or copied
  // before the next call. A false return is ignored and the text was already cleared, so records
  // missing at the end read as empty. Format errors get the file name prefixed.
  auto next = [&]() -> const std::string& {
    try {
      ReadTemplateRecord(data, offset, record, key);
    } catch (const TemplateFormatError& e) {
      throw TemplateFormatError(file + ": " + e.what());
    }
    return record;
  };
  // The upper limit is checked before narrowing, and a negative count gives 0 fields.
  const long long count = ReadLeadingNumber(next());
  if (count > kMaxTemplateFields)
    throw TemplateFormatError(file + ": field count " + std::to_string(count) + " is too large");
  page.FieldCount = static_cast<std::int32_t>(std::max(0LL, count));
  page.SecondText = next();
  page.TitleStem = next();
  next();  // record 4 is not used
  std::size_t h = 0;
  // The three header records supply 5, 2 and 4 integers, filling HeaderIntegers[0..10] in order;
  // missing tokens give 0.
  for (int r = 0; r < 3; ++r) {
    const std::vector<std::string> tokens = TokeniseRecord(next());
    const std::size_t wanted = r == 0 ? 5 : r == 1 ? 2 : 4;
    for (std::size_t k = 0; k < wanted; ++k) page.HeaderIntegers[h++] = IntToken(tokens, k);
  }
  // The limits are positive, so -limit cannot overflow.
  const auto beyond = [](std::int32_t v, std::int32_t limit) { return v > limit || v < -limit; };
  if (beyond(page.ListFirst(), kMaxTemplateFields) || beyond(page.ListEnd(), kMaxTemplateFields) ||
      beyond(page.ListStride(), kMaxTemplateFields)) {
    throw TemplateFormatError(file + ": the list area (" + std::to_string(page.ListFirst()) + ", " +
                              std::to_string(page.ListEnd()) + ", " +
                              std::to_string(page.ListStride()) + ") reaches beyond " +
                              std::to_string(kMaxTemplateFields) + " fields");
  }
  page.Fields.clear();
  // FieldCount is at most kMaxTemplateFields here, so the reservation is bounded.
  page.Fields.reserve(static_cast<std::size_t>(page.FieldCount));
  for (std::int32_t i = 0; i < page.FieldCount; ++i) {
    TemplateField f = ParseFieldRecord(next());
    f.Index = i;
    for (const std::int32_t v : {f.Left, f.Top, f.Width, f.Height}) {
      if (beyond(v, kMaxPageCoordinate)) {
        throw TemplateFormatError(file + ": field " + std::to_string(i) + " lies beyond " +
                                  std::to_string(kMaxPageCoordinate) + " pixels");
      }
    }
    page.Fields.push_back(std::move(f));
  }
  // Computed only after every field has passed the coordinate check.
  page.PageHeight = ComputePageHeight(page.Fields);
}

std::string CompileTemplateSource(std::string_view utf8_source, const ScrambleKey& key) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The loop stops when start reaches the end, so a final "\n" adds no empty record. "a\r\nb\n"
  // gives "a" and "b", while "a\n\nb" keeps an empty middle record.
  while (start < utf8_source.size()) {
    std::size_t end = utf8_source.find('\n', start);
    if (end == std::string_view::npos) end = utf8_source.size();
    std::string_view line = utf8_source.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  // What the source holds that no template can is refused; the source file itself is fine.
  constexpr ErrorKind kRefused = ErrorKind::kRefused;
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    std::string text;
    try {
      text = Utf8ToNarrow(lines[i]);
    } catch (const CodePageError&) {
      throw TemplateFormatError(where + "a character that Windows-1252 cannot hold", kRefused);
    } catch (const std::exception& e) {
      throw TemplateFormatError(where + e.what(), kRefused);
    }
    // Measured in Windows-1252 bytes after conversion, the same unit the length prefix counts.
    if (text.size() > kMaxTemplateRecord)
      throw TemplateFormatError(
          where + "record of " + std::to_string(text.size()) + " bytes is longer than 2047",
          kRefused);
    if (text.find('\0') != std::string::npos)
      throw TemplateFormatError(where + "a zero byte cannot be stored", kRefused);
    if (!ScrambleText(text, key))
      throw TemplateFormatError(where + "the scramble key turns a character into a zero byte",
                                kRefused);
    // text holds at most 2047 bytes, so the length has at most four digits and is zero-padded to
    // five: 42 bytes give "00042".
    std::string length = std::to_string(text.size());
    out.append(5 - length.size(), '0');
    out += length;
    out += text;
  }
  return out;
}

std::vector<std::string> ReadTemplateRecords(std::string_view data, const ScrambleKey& key) {
  std::vector<std::string> records;
  std::size_t offset = 0;
  std::string text;
  for (;;) {
    const std::size_t start = offset;
    if (!ReadTemplateRecord(data, offset, text, key)) break;
    // Computed from how far offset moved, which is the stored length even when ReadTemplateRecord
    // cut the text. A 3000-byte record is therefore refused here.
    const std::size_t length = offset - start - 5;
    if (length > kMaxTemplateRecord)
      throw TemplateFormatError("record " + std::to_string(records.size() + 1) + " at offset " +
                                std::to_string(start) + " holds " + std::to_string(length) +
                                " bytes, more than 2047");
    records.push_back(text);
  }
  return records;
}

}  // namespace dvel
