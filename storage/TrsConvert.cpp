/*
 * Converts key texts to integers, floats, currency amounts and dates and back, using one
 * process-wide locale for the decimal separator and the date and time formats. The locale is held
 * in a function-local static behind a mutex, and every conversion takes a copy of it through
 * ConversionLocale. Parsers work on the text's narrow form and throw through Reject when a text
 * does not fully match. Dates are day counts from 1899-12-30, with the time of day as the
 * fraction.
 */
#include "storage/TrsConvert.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>

#include "storage/TrsException.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

std::mutex& LocaleMutex() {
  static std::mutex m;
  return m;
}

std::locale& LocaleSlot() {
  // Built once on first use; std::locale("") throws when the environment names a locale the system
  // does not know, and the classic locale is used instead.
  static std::locale locale = [] {
    try {
      return std::locale("");
    } catch (const std::exception&) {
      return std::locale::classic();
    }
  }();
  return locale;
}

char DecimalPoint() {
  // A copy taken under the lock, so a concurrent SetConversionLocale cannot swap the locale while
  // its facet is in use.
  const std::locale locale = ConversionLocale();
  return std::use_facet<std::numpunct<char>>(locale).decimal_point();
}

// Conversions work on the narrow form of the text; a text with no narrow form is no number.
std::string Narrow(std::u16string_view text, bool& ok) {
  ok = IsNarrowable(text);
  return ok ? WideToNarrow(text) : std::string();
}

[[noreturn]] void Reject(std::u16string_view text, const char* what) {
  throw TrsConvertError("'" + WideToUtf8(text) + "' is not a valid " + what);
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

// Leading blanks, a sign, then decimal digits or "$"/"0x" hexadecimal digits.
bool ParseInteger(std::string_view s, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  std::size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  std::uint64_t magnitude = 0;
  const char* first = s.data() + i;
  const char* last = s.data() + s.size();
  // The sign and prefix have already been consumed, so from_chars sees bare digits and must
  // consume all of them; a second sign, a trailing blank or an empty digit run fails.
  auto [ptr, ec] = std::from_chars(first, last, magnitude, base);
  if (ec != std::errc() || ptr != last) return false;
  if (base == 16) {
    // Hexadecimal texts give the bit pattern of the target width.
    const std::uint64_t mask =
        hi == INT32_MAX ? 0xFFFFFFFFull : std::numeric_limits<std::uint64_t>::max();
    if (magnitude > mask) return false;
    // For the 32-bit target the low 32 bits are sign-extended: "$FFFFFFFF" gives magnitude
    // 4294967295, which becomes int32 -1, so the result is -1.
    const std::uint64_t bits =
        hi == INT32_MAX ? static_cast<std::uint64_t>(static_cast<std::int64_t>(
                              static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude))))
                        : magnitude;
    // Negated in unsigned arithmetic, so that "-$8000000000000000" cannot overflow.
    out = static_cast<std::int64_t>(negative ? 0 - bits : bits);
    return true;
  }
  if (negative) {
    // Bound taken as -(lo+1)+1 so that negating lo does not overflow; with lo = INT32_MIN it is
    // 2147483648, and "-2147483648" yields -(2147483647)-1.
    if (magnitude > static_cast<std::uint64_t>(-(lo + 1)) + 1) return false;
    out = magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
  } else {
    if (magnitude > static_cast<std::uint64_t>(hi)) return false;
    out = static_cast<std::int64_t>(magnitude);
  }
  return true;
}

bool ParseFloat(std::string_view s, double& out) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  std::string t(s.substr(b, e - b));
  if (t.empty()) return false;
  const char point = DecimalPoint();
  // In a locale whose separator is a comma, "1,5" becomes "1.5" while "1.5" is refused; where the
  // separator is '.', the first branch keeps each dot.
  for (char& c : t) {
    if (c == point)
      c = '.';
    else if (c == '.')
      return false;  // not this locale's separator
  }
  std::size_t i = 0;
  // from_chars takes no leading '+', so it is skipped. Requiring a digit, a dot or a leading '-'
  // next keeps words such as "inf" and "nan" and forms like "+-1" out.
  if (t[0] == '+') i = 1;
  if (i < t.size() &&
      !(std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.' || (t[i] == '-' && i == 0)))
    return false;
  auto [ptr, ec] = std::from_chars(t.data() + i, t.data() + t.size(), out);
  if (ec != std::errc() || ptr != t.data() + t.size()) return false;
  // Also rejects overflowed or infinite results such as "-inf", which passes the check above.
  return std::isfinite(out);
}

// Days since 1899-12-30 and civil dates.
constexpr std::chrono::sys_days kEpoch =
    std::chrono::sys_days{std::chrono::year{1899} / std::chrono::December / 30};

std::tm ToTm(TrsDateTime value, bool& hasTime) {
  const double days = std::trunc(value);
  // The fraction is taken as its absolute value, so -1.25 is day -1 at 06:00; TextToDateTime
  // subtracts the time for negative days to match.
  long long ms = std::llround(std::fabs(value - days) * 86400000.0);
  // Rounding a fraction just under 1 can reach a full day; it is clamped to the day's last
  // millisecond so that the date need not roll over.
  if (ms >= 86400000) ms = 86399999;
  hasTime = ms != 0;
  const std::chrono::sys_days day = kEpoch + std::chrono::days{static_cast<long long>(days)};
  const std::chrono::year_month_day ymd{day};
  const std::chrono::weekday wd{day};
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_wday = static_cast<int>(wd.c_encoding());
  const long long secs = ms / 1000;
  tm.tm_hour = static_cast<int>(secs / 3600);
  tm.tm_min = static_cast<int>(secs / 60 % 60);
  tm.tm_sec = static_cast<int>(secs % 60);
  return tm;
}

}  // namespace

std::locale ConversionLocale() {
  std::lock_guard<std::mutex> guard(LocaleMutex());
  return LocaleSlot();
}

void SetConversionLocale(const std::locale& locale) {
  std::lock_guard<std::mutex> guard(LocaleMutex());
  LocaleSlot() = locale;
}

std::int32_t TextToInteger(std::u16string_view text) {
  bool ok = false;
  const std::string s = Narrow(text, ok);
  std::int64_t v = 0;
  if (!ok || !ParseInteger(s, INT32_MIN, INT32_MAX, v)) Reject(text, "integer value");
  return static_cast<std::int32_t>(v);
}

std::int64_t TextToInt64(std::u16string_view text) {
  bool ok = false;
  const std::string s = Narrow(text, ok);
  std::int64_t v = 0;
  if (!ok || !ParseInteger(s, INT64_MIN, INT64_MAX, v)) Reject(text, "integer value");
  return v;
}

double TextToFloat(std::u16string_view text) {
  bool ok = false;
  const std::string s = Narrow(text, ok);
  double v = 0;
  if (!ok || !ParseFloat(s, v)) Reject(text, "floating point value");
  return v;
}

TrsCurrency TextToCurrency(std::u16string_view text) {
  const double v = TextToFloat(text);
  // Amounts of this size or more are refused before conversion to TrsCurrency, with the floating
  // point message.
  if (std::fabs(v) >= 922337203685477.0) Reject(text, "floating point value");
  return TrsCurrency::FromDouble(v);
}

TrsDateTime TextToDateTime(std::u16string_view text) {
  const std::string s = WideToUtf8(text);
  // Date with time, then date alone, then time alone, each on a fresh stream. A format that fails,
  // or leaves more than trailing whitespace, moves on to the next one.
  for (const char* format : {"%x %X", "%x", "%X"}) {
    std::istringstream in(s);
    in.imbue(ConversionLocale());
    std::tm tm{};
    in >> std::get_time(&tm, format);
    if (in.fail()) continue;
    in >> std::ws;
    if (!in.eof()) continue;
    double days = 0;
    // Time alone leaves days at 0, the epoch day itself.
    if (std::string_view(format) != "%X") {
      const std::chrono::year_month_day ymd{
          std::chrono::year{tm.tm_year + 1900},
          std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
          std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
      // An impossible calendar date, such as February 30, drops this format instead of being
      // normalised.
      if (!ymd.ok()) continue;
      days = static_cast<double>((std::chrono::sys_days{ymd} - kEpoch).count());
    }
    const double time = (tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec) / 86400.0;
    return days < 0 ? days - time : days + time;
  }
  Reject(text, "date and time");
}

std::u16string FloatToText(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  std::string s(buf);
  const char point = DecimalPoint();
  // snprintf writes a '.', which becomes the conversion locale's separator, so 1.5 reads "1,5"
  // where that is a comma.
  for (char& c : s)
    if (c == '.') c = point;
  return NarrowToWide(s);
}

std::int64_t RoundCurrency(std::int64_t scaled) {
  std::int64_t q = scaled / 10000;
  const std::int64_t r = scaled % 10000;
  // C++ division truncates toward zero, so r carries the sign of scaled. 25000 gives q 2 with r
  // 5000 and stays 2 (even); 35000 gives 3 and rounds to 4; -35000 gives -3 and rounds to -4.
  if (r > 5000 || (r == 5000 && (q & 1) != 0)) ++q;
  if (r < -5000 || (r == -5000 && (q & 1) != 0)) --q;
  return q;
}

std::u16string CurrencyToText(TrsCurrency value) {
  const bool negative = value.Scaled < 0;
  // Negated in unsigned arithmetic, so the most negative amount still has a representable
  // magnitude.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value.Scaled)
                                           : static_cast<std::uint64_t>(value.Scaled);
  std::string s = negative ? "-" : "";
  s += std::to_string(magnitude / 10000);
  unsigned fraction = static_cast<unsigned>(magnitude % 10000);
  if (fraction != 0) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04u", fraction);
    std::string f(digits);
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += DecimalPoint();
    s += f;
  }
  return NarrowToWide(s);
}

std::u16string DateTimeToText(TrsDateTime value) {
  // Values that are not finite or lie beyond this many days are written as plain numbers instead
  // of dates.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return FloatToText(value);
  bool hasTime = false;
  const std::tm tm = ToTm(value, hasTime);
  std::ostringstream out;
  out.imbue(ConversionLocale());
  out << std::put_time(&tm, hasTime ? "%x %X" : "%x");
  return Utf8ToWide(out.str());
}

}  // namespace dvel
