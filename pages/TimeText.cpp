/*
 * Converts between minute counts and "HH:MM" texts and provides the leading-number reader that
 * template parsing also uses.
 */
#include "pages/TimeText.h"

#include <limits>

namespace dvel {

bool IsTimeText(std::string_view text) {
  return text.size() > 4 && text[2] == ':';
}

int ParseTimeText(std::string_view text) {
  if (!IsTimeText(text)) return 0;
  // "07:45" gives 7 × 60 + 45 = 465. "7:45x" fails IsTimeText because its third character is '4',
  // so it gives 0.
  return static_cast<int>(ReadLeadingNumber(text.substr(0, 2)) * 60 +
                          ReadLeadingNumber(text.substr(3, 2)));
}

namespace {
std::string TwoDigits(long long n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}
}  // namespace

std::string FormatTimeText(long long minutes) {
  if (minutes < 0) minutes = 0;
  const long long hours = minutes / 60;
  // The minutes part is the remainder after whole hours: 75 gives hours 1 and "01:15".
  return TwoDigits(hours) + ":" + TwoDigits(minutes - 60 * hours);
}

long long ReadLeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr long long kLimit = std::numeric_limits<int>::max();
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    // Capping after every digit keeps n from overflowing on long digit runs, and the negated value
    // stays within int range.
    if (n > kLimit) n = kLimit;
  }
  return negative ? -n : n;
}

}  // namespace dvel
