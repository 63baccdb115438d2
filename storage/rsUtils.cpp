#include "storage/rsUtils.h"

#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/tblcoll.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Hex.h"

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

constexpr char16_t kFirstPrintable = 0x20;
constexpr char16_t kLastPrintable = 0x7E;

bool AllPrintableAscii(const icu::UnicodeString& s) {
  for (int32_t i = 0; i < s.length(); ++i)
    if (s[i] < kFirstPrintable || s[i] > kLastPrintable) return false;
  return true;
}

// The collator's order of the printable ASCII characters, for names made of nothing else: such
// names are ordered by comparing these ranks character by character, which gives what the
// collator gives when every such character is one collation element with a primary weight of its
// own class (no expansion, no contraction or context among them, no tailoring of them, no case
// level, no numeric ordering, punctuation not ignored, no reordering). `usable` is false for a
// collator where any of that fails; names then always go to the collator.
struct AsciiOrder {
  bool usable = false;
  std::array<std::uint8_t, kLastPrintable + 1> rank{};
};

AsciiOrder MakeAsciiOrder(const icu::Collator& collator) {
  AsciiOrder order;
  const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(&collator);
  if (rules == nullptr) return order;
  UErrorCode status = U_ZERO_ERROR;
  if (collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) != UCOL_NON_IGNORABLE ||
      collator.getAttribute(UCOL_NUMERIC_COLLATION, status) != UCOL_OFF ||
      collator.getAttribute(UCOL_CASE_LEVEL, status) != UCOL_OFF ||
      collator.getAttribute(UCOL_STRENGTH, status) != UCOL_SECONDARY ||
      collator.getReorderCodes(nullptr, 0, status) != 0 || U_FAILURE(status))
    return order;
  const std::unique_ptr<icu::UnicodeSet> tailored(collator.getTailoredSet(status));
  if (U_FAILURE(status) || !tailored || !tailored->containsNone(kFirstPrintable, kLastPrintable))
    return order;
  icu::UnicodeSet contractions;
  ucol_getContractionsAndExpansions(collator.toUCollator(), contractions.toUSet(), nullptr, true,
                                    &status);
  if (U_FAILURE(status)) return order;
  for (icu::UnicodeSetIterator it(contractions); it.next();)
    if (it.isString() && AllPrintableAscii(it.getString())) return order;

  // One collation element each, with a primary weight; then the classes of equal primaries.
  struct Weight {
    char16_t c;
    std::int32_t primary;
  };
  std::vector<Weight> weights;
  for (char16_t c = kFirstPrintable; c <= kLastPrintable; ++c) {
    std::unique_ptr<icu::CollationElementIterator> it(
        rules->createCollationElementIterator(icu::UnicodeString(c)));
    const std::int32_t first = it->next(status);
    const std::int32_t second = it->next(status);
    if (U_FAILURE(status) || first == icu::CollationElementIterator::NULLORDER ||
        second != icu::CollationElementIterator::NULLORDER)
      return order;
    const std::int32_t primary = icu::CollationElementIterator::primaryOrder(first);
    if (primary == 0) return order;
    weights.push_back({c, primary});
  }
  std::sort(weights.begin(), weights.end(), [](const Weight& a, const Weight& b) {
    return static_cast<std::uint32_t>(a.primary) < static_cast<std::uint32_t>(b.primary);
  });
  std::uint8_t rank = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (i > 0 && weights[i].primary != weights[i - 1].primary) ++rank;
    // One class must hold no secondary difference, or a later primary would have to win.
    if (i > 0 && weights[i].primary == weights[i - 1].primary) {
      const char16_t a = weights[i - 1].c, b = weights[i].c;
      if (collator.compare(&a, 1, &b, 1, status) != UCOL_EQUAL) return order;
    }
    order.rank[weights[i].c] = static_cast<std::uint8_t>(rank + 1);
  }
  order.usable = U_SUCCESS(status);
  return order;
}

// The collator opens in a fraction of a millisecond, but the order of the printable ASCII
// characters takes the collator's whole contraction table to prove (tens of millions of
// instructions): a short process (one read, one command) would spend most of its time on it.
// So names go to the collator itself until this many comparisons have, and the table is made
// only then, when it pays for itself.
constexpr int kComparisonsBeforeAsciiOrder = 50000;

struct NameCollation {
  std::unique_ptr<icu::Collator> collator;
  AsciiOrder ascii;
  bool asciiMade = false;
  int untilAscii = kComparisonsBeforeAsciiOrder;

  const AsciiOrder& Ascii() {
    if (!asciiMade) {
      ascii = MakeAsciiOrder(*collator);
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
    return n;
  }();
  return collation;
}

// <0, 0 or >0 by the ranks; 2 when a character of either name is not printable ASCII.
int CompareAscii(const AsciiOrder& order, std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  int result = 0;
  std::size_t i = 0;
  for (; i < n; ++i) {
    const char16_t x = a[i], y = b[i];
    if (x > kLastPrintable || y > kLastPrintable) return 2;
    const int rx = order.rank[x], ry = order.rank[y];
    if (rx == 0 || ry == 0) return 2;
    if (rx != ry) {
      result = rx < ry ? -1 : 1;
      break;
    }
  }
  // The rest of both must be plain as well: the decision above holds only then.
  for (std::size_t j = i; j < a.size(); ++j)
    if (a[j] > kLastPrintable || order.rank[a[j]] == 0) return 2;
  for (std::size_t j = i; j < b.size(); ++j)
    if (b[j] > kLastPrintable || order.rank[b[j]] == 0) return 2;
  if (result != 0) return result;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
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
  const auto& t = Tables();
  std::u16string wide(narrow.size(), u'\0');
  for (std::size_t i = 0; i < narrow.size(); ++i)
    wide[i] = t.to_wide[static_cast<unsigned char>(narrow[i])];
  return wide;
}

std::string WideToNarrow(std::u16string_view wide) {
  const auto& t = Tables();
  std::string narrow(wide.size(), '\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const std::int16_t b = t.to_narrow[wide[i]];
    if (b < 0) throw CodePageError(wide[i], i);
    narrow[i] = static_cast<char>(b);
  }
  return narrow;
}

bool NarrowInto(std::u16string_view wide, char* out) {
  const auto& t = Tables();
  for (char16_t c : wide) {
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
  if (a == b) return 0;  // the common case of lookups, equal under any collation
  NameCollation& c = Collation();
  if (c.asciiMade || --c.untilAscii <= 0) {
    if (const AsciiOrder& ascii = c.Ascii(); ascii.usable) {
      if (const int r = CompareAscii(ascii, a, b); r != 2) return r;
    }
  }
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
