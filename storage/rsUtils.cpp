#include "storage/rsUtils.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Hex.h"
#include "storage/AsciiCollation.h"
#include "storage/RootAsciiProof.h"

namespace dvel {
namespace {

struct CodePageTables {
  std::array<char16_t, 256> to_wide{};
  std::array<std::int16_t, 65536> to_narrow{};  // -1: not representable
};

const CodePageTables& Tables() {
  static const CodePageTables tables = [] {
    CodePageTables t;
    t.to_narrow.fill(-1);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("windows-1252", &status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU has no windows-1252 converter");
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      UChar out[4];
      status = U_ZERO_ERROR;
      const int32_t n = ucnv_toUChars(cnv, out, 4, &byte, 1, &status);
      // Bytes without a mapping stand for the code point of the same value (see the header).
      const char16_t unit = (U_SUCCESS(status) && n == 1 && out[0] != 0xFFFD && out[0] != 0x1A)
                                ? static_cast<char16_t>(out[0])
                                : static_cast<char16_t>(b);
      t.to_wide[static_cast<std::size_t>(b)] = unit;
    }
    ucnv_close(cnv);
    for (int b = 0; b < 256; ++b)
      t.to_narrow[t.to_wide[static_cast<std::size_t>(b)]] = static_cast<std::int16_t>(b);
    return t;
  }();
  return tables;
}

// The user's collation locale from the environment (LC_ALL, LC_COLLATE, LANG, as POSIX orders
// them). ICU's own default maps the C locale to en_US_POSIX, whose order is byte-like and
// case-sensitive; the C and POSIX locales get ICU's root rules instead.
icu::Locale UserCollationLocale() {
  for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v == nullptr || *v == '\0') continue;
    std::string name(v);
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") break;
    return icu::Locale(name.c_str());
  }
  return icu::Locale::getRoot();
}

// The collator opens in a fraction of a millisecond, but the order of the printable ASCII
// characters takes the collator's whole contraction table to prove (tens of millions of
// instructions) unless the build proved it for the root rules of the ICU in use: without that, a
// short process (one read, one command) would spend most of its time on it. So names then go to
// the collator itself until this many comparisons have, and the table is made only then, when it
// pays for itself.
constexpr int kComparisonsBeforeAsciiOrder = 50000;

// The order of the printable ASCII characters for `collator`, from the build's proof of its root
// rules when `root_proven`.
AsciiOrder MakeAsciiOrder(const icu::Collator& collator, bool root_proven) {
  if (!root_proven) return ProveAsciiOrder(collator);
  AsciiOrder order;
  if (!KeepsRootAsciiOrder(collator)) return order;
  static_assert(sizeof kRootAsciiRanks == sizeof order.rank);
  std::copy(std::begin(kRootAsciiRanks), std::end(kRootAsciiRanks), order.rank.begin());
  order.usable = true;
  return order;
}

bool RootProvenAtBuild(const icu::Collator& collator) {
  if (!kRootAsciiProven) return false;
  UVersionInfo icu_version;
  u_getVersion(icu_version);
  UVersionInfo uca_version;
  ucol_getUCAVersion(collator.toUCollator(), uca_version);
  return std::equal(std::begin(icu_version), std::end(icu_version), kProvenIcuVersion) &&
         std::equal(std::begin(uca_version), std::end(uca_version), kProvenUcaVersion);
}

struct NameCollation {
  std::unique_ptr<icu::Collator> collator;
  AsciiOrder ascii;
  bool asciiMade = false;
  bool rootProven = false;  // the table is cheap to make: made at the first comparison
  int untilAscii = kComparisonsBeforeAsciiOrder;

  const AsciiOrder& Ascii() {
    if (!asciiMade) {
      ascii = MakeAsciiOrder(*collator, rootProven);
      asciiMade = true;
    }
    return ascii;
  }
};

NameCollation& Collation() {
  // One per thread: compare() is called from hot loops and must not need a lock.
  thread_local NameCollation collation = [] {
    UErrorCode status = U_ZERO_ERROR;
    NameCollation n;
    n.collator.reset(icu::Collator::createInstance(UserCollationLocale(), status));
    if (U_FAILURE(status) || !n.collator) throw std::runtime_error("ICU cannot create a collator");
    n.collator->setStrength(icu::Collator::SECONDARY);
    n.rootProven = RootProvenAtBuild(*n.collator);
    return n;
  }();
  return collation;
}

// <0, 0 or >0 by the ranks; 2 when a character of either name is not printable ASCII.
int CompareAscii(const AsciiOrder& order, std::u16string_view a, std::u16string_view b) {
  const std::uint8_t* rank = order.rank.data();
  auto plain = [rank](char16_t x) { return x <= kLastPrintableAscii && rank[x] != 0; };
  const std::size_t n = std::min(a.size(), b.size());
  int result = 0;
  std::size_t i = 0;
  for (; i < n; ++i) {
    const char16_t x = a[i], y = b[i];
    if (x == y) {
      if (!plain(x)) return 2;
      continue;
    }
    if (!plain(x) || !plain(y)) return 2;
    if (rank[x] != rank[y]) {
      result = rank[x] < rank[y] ? -1 : 1;
      break;
    }
  }
  // The rest of both must be plain as well: the decision above holds only then.
  for (std::size_t j = i; j < a.size(); ++j)
    if (!plain(a[j])) return 2;
  for (std::size_t j = i; j < b.size(); ++j)
    if (!plain(b[j])) return 2;
  if (result != 0) return result;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// How many characters at the start of the text are ASCII, eight bytes at a time.
std::size_t AsciiPrefix(std::string_view text) {
  std::size_t i = 0;
  for (std::uint64_t w = 0; i + 8 <= text.size(); i += 8) {
    std::memcpy(&w, text.data() + i, 8);
    if ((w & 0x8080808080808080u) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}
std::size_t AsciiPrefix(std::u16string_view text) {
  std::size_t i = 0;
  for (std::uint64_t w = 0; i + 4 <= text.size(); i += 4) {
    std::memcpy(&w, text.data() + i, 8);
    if ((w & 0xFF80FF80FF80FF80u) != 0) break;
  }
  while (i < text.size() && text[i] < 0x80) ++i;
  return i;
}

}  // namespace

CodePageError::CodePageError(char16_t unit, std::size_t position)
    : Error(ErrorKind::kRefused, "the character U+" +
                                     std::string{HexDigit(unit >> 12u, HexCase::kUpper),
                                                 HexDigit(unit >> 8u, HexCase::kUpper),
                                                 HexDigit(unit >> 4u, HexCase::kUpper),
                                                 HexDigit(unit, HexCase::kUpper)} +
                                     " cannot be stored in Windows-1252 text"),
      unit_(unit),
      position_(position) {}

const char16_t* NarrowToWideTable() {
  return Tables().to_wide.data();
}

const std::int16_t* WideToNarrowTable() {
  return Tables().to_narrow.data();
}

std::u16string NarrowToWide(std::string_view narrow) {
  std::u16string wide(narrow.size(), u'\0');
  // ASCII maps to itself: only the text after the first other byte needs the table.
  std::size_t i = AsciiPrefix(narrow);
  std::copy(narrow.begin(), narrow.begin() + static_cast<std::ptrdiff_t>(i), wide.begin());
  if (i == narrow.size()) return wide;
  const auto& t = Tables();
  for (; i < narrow.size(); ++i) wide[i] = t.to_wide[static_cast<unsigned char>(narrow[i])];
  return wide;
}

std::string WideToNarrow(std::u16string_view wide) {
  std::string narrow(wide.size(), '\0');
  std::size_t i = AsciiPrefix(wide);
  std::transform(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(i), narrow.begin(),
                 [](char16_t c) { return static_cast<char>(c); });
  if (i == wide.size()) return narrow;
  const auto& t = Tables();
  for (; i < wide.size(); ++i) {
    const std::int16_t b = t.to_narrow[wide[i]];
    if (b < 0) throw CodePageError(wide[i], i);
    narrow[i] = static_cast<char>(b);
  }
  return narrow;
}

bool NarrowInto(std::u16string_view wide, char* out) {
  const std::size_t i = AsciiPrefix(wide);
  out = std::transform(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(i), out,
                       [](char16_t c) { return static_cast<char>(c); });
  if (i == wide.size()) return true;
  const auto& t = Tables();
  for (char16_t c : wide.substr(i)) {
    const std::int16_t b = t.to_narrow[c];
    if (b < 0) return false;
    *out++ = static_cast<char>(b);
  }
  return true;
}

bool IsNarrowable(std::u16string_view wide) {
  const auto& t = Tables();
  for (char16_t c : wide)
    if (t.to_narrow[c] < 0) return false;
  return true;
}

std::string NarrowToUtf8(std::string_view narrow) {
  return WideToUtf8(NarrowToWide(narrow));
}

std::string Utf8ToNarrow(std::string_view utf8) {
  return WideToNarrow(Utf8ToWide(utf8));
}

int CompareNames(std::u16string_view a, std::u16string_view b) {
  NameCollation& c = Collation();
  if (c.asciiMade || c.rootProven || --c.untilAscii <= 0) {
    if (const AsciiOrder& ascii = c.Ascii(); ascii.usable) {
      if (const int r = CompareAscii(ascii, a, b); r != 2) return r;
    }
  }
  if (a == b) return 0;  // equal under any collation
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = c.collator->compare(
      reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
      reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()), status);
  return static_cast<int>(r);
}

int CompareNamesByCollator(std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  return static_cast<int>(Collation().collator->compare(
      reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
      reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()), status));
}

bool NamesOfPlainAsciiSkipCollator() {
  return Collation().Ascii().usable;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return CompareNames(a, b) == 0;
}

}  // namespace dvel
