#include "storage/rsUtils.h"

#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

#include <cstdio>
#include <random>
#include <string>

#include "storage/AsciiCollation.h"
#include "storage/RootAsciiProof.h"

namespace dvel {
namespace {

TEST(CodePage, EveryByteSurvivesNarrowWideNarrow) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(WideToNarrow(NarrowToWide(all)), all);
}

TEST(CodePage, EuroSignAndUndefinedBytes) {
  EXPECT_EQ(NarrowToWide("\x80"), u"\u20AC");
  for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
    EXPECT_EQ(NarrowToWide(std::string(1, static_cast<char>(b)))[0], char16_t{b});
  EXPECT_EQ(NarrowToWide("\xF8\xFF"), u"\u00F8\u00FF");
}

TEST(CodePage, CharacterOutsideWindows1252IsAnErrorNotASubstitute) {
  EXPECT_THROW(WideToNarrow(u"a\u4E2Db"), CodePageError);
  EXPECT_FALSE(IsNarrowable(u"\u0100"));
  EXPECT_TRUE(IsNarrowable(u"\u20ACabc"));
}

TEST(NameComparison, IgnoresCaseButNotAccents) {
  EXPECT_EQ(CompareNames(u"Data", u"data"), 0);
  EXPECT_NE(CompareNames(u"resume", u"r\u00E9sum\u00E9"), 0);
  EXPECT_LT(CompareNames(u"alpha", u"Beta"), 0);
  EXPECT_LT(CompareNames(u"Beta", u"gamma"), 0);
}

// Plain names are ordered without the collator: the answer must be the collator's, for every
// mix of case, digits, spaces and punctuation, and for names that differ only in length.
TEST(NameComparison, PlainNamesOrderAsTheCollatorOrdersThem) {
  // Locales that tailor plain letters (Czech "ch", Danish "aa") take the collator for every name.
  if (!NamesOfPlainAsciiSkipCollator()) std::printf("(the collator decides every name here)\n");
  const std::u16string alphabet = u" !\"#%&'()*+,-.0123456789:;<=>?@ABCZ[]^_`abcz{|}~";
  std::mt19937 rng(22);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 6);
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (int i = 0; i < 20000; ++i) {
    std::u16string a, b;
    for (std::size_t n = length(rng); n > 0; --n) a += alphabet[pick(rng)];
    b = a.substr(0, length(rng) % (a.size() + 1));
    for (std::size_t n = length(rng) % 3; n > 0; --n) b += alphabet[pick(rng)];
    ASSERT_EQ(sign(CompareNames(a, b)), sign(CompareNamesByCollator(a, b)))
        << WideToDisplayUtf8(a) << " / " << WideToDisplayUtf8(b);
  }
  for (const auto& [a, b] :
       std::vector<std::pair<std::u16string, std::u16string>>{{u"Page 9", u"Page 10"},
                                                              {u"a-b", u"ab"},
                                                              {u"a b", u"a-b"},
                                                              {u"Zeta", u"\u00C9ta"},
                                                              {u"abc\u00E9", u"abd"},
                                                              {u"ABC", u"abc "},
                                                              {u"x_y", u"x.y"}})
    EXPECT_EQ(sign(CompareNames(a, b)), sign(CompareNamesByCollator(a, b)))
        << WideToDisplayUtf8(a) << " / " << WideToDisplayUtf8(b);
}

std::unique_ptr<icu::Collator> CollatorOf(const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale(locale), status));
  if (U_FAILURE(status) || !c) return nullptr;
  c->setStrength(icu::Collator::SECONDARY);
  return c;
}

// A process trusts the build's proof of the root rules and only checks its locale's tailoring:
// that must agree with the whole proof made on the locale's collator, for locales that tailor
// plain letters (Czech "ch", Danish "aa", traditional Spanish "ll", Hungarian "cs", Lithuanian
// "y") and for those that do not.
TEST(NameComparison, TheBuildsProofOfTheRootRulesAgreesWithTheWholeProof) {
  const std::unique_ptr<icu::Collator> root = CollatorOf("");
  ASSERT_TRUE(root);
  const AsciiOrder proven = ProveAsciiOrder(*root);
  EXPECT_EQ(proven.usable, kRootAsciiProven);
  EXPECT_TRUE(std::equal(proven.rank.begin(), proven.rank.end(), std::begin(kRootAsciiRanks)));
  for (const char* locale :
       {"en_US", "de", "fr_CA", "sv", "cs", "da", "es@collation=traditional", "hu", "lt", "ja"}) {
    SCOPED_TRACE(locale);
    const std::unique_ptr<icu::Collator> c = CollatorOf(locale);
    ASSERT_TRUE(c);
    const AsciiOrder whole = ProveAsciiOrder(*c);
    EXPECT_EQ(whole.usable, kRootAsciiProven && KeepsRootAsciiOrder(*c));
    if (whole.usable) {
      EXPECT_EQ(whole.rank, proven.rank);
    }
  }
}

}  // namespace
}  // namespace dvel
