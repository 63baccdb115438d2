/*
 * Writes and reads comma-separated records. CsvRecord quotes a field only when it holds a comma, a
 * quote, a CR or an LF. ParseCsv walks the text one character at a time, building the current
 * field and record and passing them to end_record at each line end. An inner loop reads a quoted
 * field and may cross line breaks.
 */
#include "pages/CsvTable.h"

namespace dvel {

std::string CsvRecord(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      line += f;
      continue;
    }
    line += '"';
    for (char c : f) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\r\n";
}

std::vector<std::vector<std::string>> ParseCsv(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t line = 1;  // the record being read, for messages
  std::size_t i = 0;
  const auto end_record = [&] {
    record.push_back(std::move(field));
    field.clear();
    // A blank line is no record (a single empty field).
    if (!(record.size() == 1 && record[0].empty())) records.push_back(std::move(record));
    record.clear();
    // The count rises even for a skipped blank line, but not for a line break inside quotes.
    ++line;
  };
  while (i < text.size()) {
    const char c = text[i];
    // A quote opens a quoted field only at the field's start; after other text it stays an
    // ordinary character, so ab"c reads as ab"c.
    if (c == '"' && field.empty()) {
      const std::size_t opened = line;
      ++i;
      for (;;) {
        if (i >= text.size())
          throw CsvFormatError("record " + std::to_string(opened) + ": a quote is never closed");
        if (text[i] == '"') {
          // A doubled quote inside the field is one literal quote: "a""b" reads as a"b.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      // Only a comma, a line end or the end of the text may follow the closing quote.
      if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
        throw CsvFormatError("record " + std::to_string(opened) + ": text after a closing quote");
      continue;
    }
    if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      ++i;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      end_record();
      i += 2;
    } else if (c == '\n') {
      end_record();
      ++i;
    } else {
      field += c;
      ++i;
    }
  }
  // Text without a final line break still ends its last record. After a trailing comma the record
  // is not empty, so "a," keeps its final empty field.
  if (!field.empty() || !record.empty()) end_record();
  return records;
}

}  // namespace dvel
