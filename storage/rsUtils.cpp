#include "storage/rsUtils.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>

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

const icu::Collator& NameCollator() {
  // A collator per thread: compare() is called from hot loops and must not need a lock.
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(UserCollationLocale(), status));
    if (U_FAILURE(status) || !c) throw std::runtime_error("ICU cannot create a collator");
    c->setStrength(icu::Collator::SECONDARY);
    return c;
  }();
  return *collator;
}

}  // namespace

CodePageError::CodePageError(char16_t unit, std::size_t position)
    : std::runtime_error(
          "the character U+" +
          std::string{HexDigit(unit >> 12u, HexCase::kUpper), HexDigit(unit >> 8u, HexCase::kUpper),
                      HexDigit(unit >> 4u, HexCase::kUpper), HexDigit(unit, HexCase::kUpper)} +
          " cannot be stored in Windows-1252 text"),
      unit_(unit),
      position_(position) {}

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
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = NameCollator().compare(
      reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
      reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()), status);
  return static_cast<int>(r);
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return CompareNames(a, b) == 0;
}

}  // namespace dvel
