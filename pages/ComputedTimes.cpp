/*
 * Fills computed time fields from the values of other fields on the same page, named by index in
 * the computed field's label. SplitLabel breaks a label into index pieces. ValueAt reads a field's
 * value, or an empty string for an index outside the page. ComputeTimeFields runs both
 * computations over the fields in order, so a computed field can read the result of an earlier
 * one.
 */
#include "pages/ComputedTimes.h"

#include <string>
#include <vector>

#include "pages/TimeText.h"

namespace dvel {

namespace {

// Splits at runs of `sep`, as the labels are read: no empty pieces.
std::vector<std::string> SplitLabel(const std::string& label, char sep) {
  std::vector<std::string> pieces;
  std::size_t i = 0;
  while (i < label.size()) {
    while (i < label.size() && label[i] == sep) ++i;
    // Trailing separators end the loop here instead of adding an empty piece, so "--3-4-" gives
    // "3" and "4".
    if (i == label.size()) break;
    std::size_t end = label.find(sep, i);
    if (end == std::string::npos) end = label.size();
    pieces.push_back(label.substr(i, end - i));
    i = end;
  }
  return pieces;
}

const std::string& ValueAt(const PageTemplate& page, long long index) {
  static const std::string kEmpty;
  // The negative check comes before the unsigned cast, so a negative index from a label cannot
  // wrap round into range.
  if (index < 0 || static_cast<unsigned long long>(index) >= page.Fields.size()) return kEmpty;
  return page.Fields[static_cast<std::size_t>(index)].Value;
}

}  // namespace

void ComputeTimeDifference(PageTemplate& page, std::size_t field) {
  const std::vector<std::string> pieces = SplitLabel(page.Fields[field].Label, '-');
  // A missing piece reads as index 0.
  const long long a = pieces.size() > 0 ? ReadLeadingNumber(pieces[0]) : 0;
  const long long b = pieces.size() > 1 ? ReadLeadingNumber(pieces[1]) : 0;
  std::string result;
  if (ValueAt(page, a).empty() || ValueAt(page, a + 1).empty() || ValueAt(page, b).empty() ||
      ValueAt(page, b + 1).empty()) {
    result = "00:00";
  } else {
    auto time = [&](long long k) {
      return ReadLeadingNumber(ValueAt(page, k)) * 60 + ReadLeadingNumber(ValueAt(page, k + 1));
    };
    // Label "2-5", with fields 2 and 3 holding "10" and "30" and fields 5 and 6 holding "8" and
    // "45", gives 630 - 525 = 105 minutes.
    const long long d = time(a) - time(b);
    result = d < 0 ? "Error" : FormatTimeText(d);
  }
  page.Fields[field].Value = result;
}

void ComputeTimeTotal(PageTemplate& page, std::size_t field) {
  long long sum = 0;
  for (const std::string& piece : SplitLabel(page.Fields[field].Label, '+'))
    sum += ParseTimeText(ValueAt(page, ReadLeadingNumber(piece)));
  page.Fields[field].Value = FormatTimeText(sum);
}

void ComputeTimeFields(PageTemplate& page) {
  for (std::size_t i = 0; i < page.Fields.size(); ++i) {
    // The two kinds are tested separately, and each result is stored before later fields read it.
    if (page.Fields[i].Kind == kKindTimeDifference) ComputeTimeDifference(page, i);
    if (page.Fields[i].Kind == kKindTimeTotal) ComputeTimeTotal(page, i);
  }
}

}  // namespace dvel
