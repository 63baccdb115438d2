#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace dvel {

// Comma-separated values as RFC 4180 writes them: CR LF between records, a field quoted when it
// holds a comma, a quote or a line break, and a quote inside it doubled.

// A CSV text that breaks the format; the message names the record (1 is the header). A refusal:
// the table is what the user gives to be taken in, and nothing is taken.
class CsvFormatError : public Error {
 public:
  explicit CsvFormatError(const std::string& message) : Error(ErrorKind::kRefused, message) {}
};

// One record and its CR LF.
std::string CsvRecord(const std::vector<std::string>& fields);

// The records of a CSV text. A UTF-8 byte order mark in front is skipped; lone LF line ends are
// taken as CR LF (spreadsheets write both); a final line break ends the last record, and blank
// lines between records are skipped. Throws CsvFormatError for a quote that is never closed or
// text straight after a closing quote.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text);

}  // namespace dvel
