#include "pages/PageRecord.h"

namespace dvel {

std::string BuildRecordText(const std::vector<TemplateField>& fields) {
  std::string record;
  for (const TemplateField& f : fields) {
    if (!f.IsValueBearing()) continue;
    record += f.Value.empty() ? std::string("~") : f.Value;
    record += '|';
  }
  return record;
}

std::vector<std::string> SplitRecordText(std::string_view record) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= record.size()) {
    std::size_t end = record.find('|', start);
    if (end == std::string_view::npos) end = record.size();
    if (end > start) pieces.emplace_back(record.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

void ApplyRecordText(std::string_view record, std::vector<TemplateField>& fields) {
  const std::vector<std::string> pieces = SplitRecordText(record);
  if (pieces.empty() || fields.empty()) return;
  auto assign = [](TemplateField& f, const std::string& piece) {
    f.Value = piece == "~" ? std::string() : piece;
  };
  assign(fields[0], pieces[0]);
  std::size_t next = 1;
  for (std::size_t i = 1; i < fields.size() && next < pieces.size(); ++i)
    if (fields[i].IsValueBearing()) assign(fields[i], pieces[next++]);
}

std::string MapSectionName(std::string_view title) {
  std::string name(title);
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  return name;
}

std::string CleanValue(std::string_view text, bool memo) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // "|" separates the values of the record text and BEL the fields of the handheld's sync
    // lines: either inside a value would shift everything behind it.
    if (c == '|' || c == '\0' || c == '\a') continue;
    if (c == '\r' || c == '\n') {
      if (!memo) continue;
      // CR LF, a lone CR and a lone LF are each one line break.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace dvel
