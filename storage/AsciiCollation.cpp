/*
 * Decides whether an ICU collator orders strings of printable ASCII as a table of per-character
 * ranks would. KeepsRootAsciiOrder checks the settings and the tailoring; ProveAsciiOrder adds the
 * contraction table and each character's collation elements, then ranks the characters by primary
 * weight. Any failed check returns an AsciiOrder whose usable is false.
 */
#include "storage/AsciiCollation.h"

#include <unicode/coleitr.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace dvel {
namespace {

bool AllPrintableAscii(const icu::UnicodeString& s) {
  for (int32_t i = 0; i < s.length(); ++i)
    if (s[i] < kFirstPrintableAscii || s[i] > kLastPrintableAscii) return false;
  return true;
}

// Whether any contraction or prefix context of the collator (its root's included) is made of
// printable ASCII alone.
bool HasPrintableAsciiContraction(const icu::Collator& collator, UErrorCode& status) {
  icu::UnicodeSet contractions;
  // The last argument, true, adds the root's contractions; expansions are not collected (null).
  ucol_getContractionsAndExpansions(collator.toUCollator(), contractions.toUSet(), nullptr, true,
                                    &status);
  for (icu::UnicodeSetIterator it(contractions); it.next();)
    if (it.isString() && AllPrintableAscii(it.getString())) return true;
  return false;
}

}  // namespace

bool KeepsRootAsciiOrder(const icu::Collator& collator) {
  UErrorCode status = U_ZERO_ERROR;
  // status carries over through every call, so the final U_FAILURE test catches a failure in any
  // of them; zero reorder codes means the default script order.
  if (collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) != UCOL_NON_IGNORABLE ||
      collator.getAttribute(UCOL_NUMERIC_COLLATION, status) != UCOL_OFF ||
      collator.getAttribute(UCOL_CASE_LEVEL, status) != UCOL_OFF ||
      collator.getAttribute(UCOL_STRENGTH, status) != UCOL_SECONDARY ||
      collator.getReorderCodes(nullptr, 0, status) != 0 || U_FAILURE(status))
    return false;
  const std::unique_ptr<icu::UnicodeSet> tailored(collator.getTailoredSet(status));
  // Any code point from kFirstPrintableAscii to kLastPrintableAscii in the tailored set means the
  // tailoring changes a printable character.
  if (U_FAILURE(status) || !tailored ||
      !tailored->containsNone(kFirstPrintableAscii, kLastPrintableAscii))
    return false;
  // The tailoring's own contractions and prefixes are among the sequences it tailors.
  for (icu::UnicodeSetIterator it(*tailored); it.next();)
    if (it.isString() && AllPrintableAscii(it.getString())) return false;
  return true;
}

AsciiOrder ProveAsciiOrder(const icu::Collator& collator) {
  AsciiOrder order;
  const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(&collator);
  if (rules == nullptr || !KeepsRootAsciiOrder(collator)) return order;
  UErrorCode status = U_ZERO_ERROR;
  if (HasPrintableAsciiContraction(collator, status) || U_FAILURE(status)) return order;

  // One collation element each, with a primary weight; then the classes of equal primaries.
  struct Weight {
    char16_t c;
    std::int32_t primary;
  };
  std::vector<Weight> weights;
  for (char16_t c = kFirstPrintableAscii; c <= kLastPrintableAscii; ++c) {
    std::unique_ptr<icu::CollationElementIterator> it(
        rules->createCollationElementIterator(icu::UnicodeString(c)));
    const std::int32_t first = it->next(status);
    const std::int32_t second = it->next(status);
    // Exactly one element is required: NULLORDER first means the character has none, and a second
    // element means an expansion.
    if (U_FAILURE(status) || first == icu::CollationElementIterator::NULLORDER ||
        second != icu::CollationElementIterator::NULLORDER)
      return order;
    const std::int32_t primary = icu::CollationElementIterator::primaryOrder(first);
    // A zero primary makes the character ignorable at the primary level, where it could hold no
    // rank.
    if (primary == 0) return order;
    weights.push_back({c, primary});
  }
  std::sort(weights.begin(), weights.end(), [](const Weight& a, const Weight& b) {
    return static_cast<std::uint32_t>(a.primary) < static_cast<std::uint32_t>(b.primary);
  });
  std::uint8_t rank = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    // Ranks start at 1 and rise by one per new primary, so sorted primaries P, P, Q give ranks 1,
    // 1, 2; slots below the range keep 0.
    if (i > 0 && weights[i].primary != weights[i - 1].primary) ++rank;
    // One class must hold no secondary difference, or a later primary would have to win.
    if (i > 0 && weights[i].primary == weights[i - 1].primary) {
      const char16_t a = weights[i - 1].c, b = weights[i].c;
      // The collator compares at secondary strength, so UCOL_EQUAL rules out a difference that the
      // shared rank could not express.
      if (collator.compare(&a, 1, &b, 1, status) != UCOL_EQUAL) return order;
    }
    order.rank[weights[i].c] = static_cast<std::uint8_t>(rank + 1);
  }
  order.usable = U_SUCCESS(status);
  return order;
}

}  // namespace dvel
