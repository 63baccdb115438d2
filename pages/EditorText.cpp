/*
 * Turns a raw editor change into the text the editor keeps. The inserted span is found by
 * comparing `before` and `after`, anchored at the cursor where it can be, then filtered by
 * CleanInsertion, cut to the length limit, and put back between the untouched head and tail.
 * StoredLength prices the kept parts the way storage counts them, so the limit check matches what
 * is saved.
 */
#include "pages/EditorText.h"

#include <algorithm>

#include "storage/rsUtils.h"

namespace dvel {
namespace {

// Each UTF-16 unit is tested alone; "|", BEL and NUL are refused before the narrowing test is
// asked.
bool Storable(char16_t c) {
  if (c == u'|' || c == u'\a' || c == u'\0') return false;
  return IsNarrowable(std::u16string_view(&c, 1));
}

// Example: "a\r\nb" in a memo gives "a\nb", and in a one-line editor "ab", with `refused`
// untouched in both cases.
std::u16string CleanInsertion(std::u16string_view text, bool memo, std::u16string& refused) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (!memo) continue;
      // The CR is consumed with its LF, so CR LF makes one break, while a lone CR or a lone LF
      // each makes one too.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += u'\n';
    } else if (Storable(c)) {
      out += c;
    } else {
      // A high surrogate followed by a low one is recorded as one character; a lone surrogate is
      // recorded as a single unit.
      const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
                        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
      const std::u16string_view one = text.substr(i, pair ? 2 : 1);
      if (pair) ++i;
      if (refused.find(one) == std::u16string::npos) refused.append(one);
    }
  }
  return out;
}

// A memo's "\n" costs two because it is stored as CR LF: "ab\nc" gives 4 + 1 = 5.
std::size_t StoredLength(std::u16string_view text, bool memo) {
  if (!memo) return text.size();
  return text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n'));
}

}  // namespace

EditorChange FilterEditorChange(std::u16string_view before, std::u16string_view after,
                                std::size_t cursor, std::int32_t max_length, bool memo) {
  // Clamped so that `after.size() - cursor` cannot wrap around.
  cursor = std::min(cursor, after.size());
  // The text behind the cursor is what stayed after the change, when `before` ends with it;
  // otherwise fall back to the longest common ends.
  std::size_t suffix = after.size() - cursor;
  if (suffix > before.size() || before.substr(before.size() - suffix) != after.substr(cursor)) {
    suffix = 0;
    while (suffix < before.size() && suffix < after.size() &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
      ++suffix;
  }
  std::size_t prefix = 0;
  // Suffix is at most the shorter size in both branches, so this cannot underflow, and head and
  // tail never overlap. In the example above, the limit is 2, the prefix is "ab" and the insertion
  // is "X".
  const std::size_t prefix_limit = std::min(before.size(), after.size()) - suffix;
  while (prefix < prefix_limit && before[prefix] == after[prefix]) ++prefix;

  const std::u16string_view kept_head = before.substr(0, prefix);
  const std::u16string_view kept_tail = before.substr(before.size() - suffix);
  EditorChange change;
  std::u16string inserted =
      CleanInsertion(after.substr(prefix, after.size() - suffix - prefix), memo, change.refused);

  if (max_length > 0) {
    const std::size_t kept = StoredLength(kept_head, memo) + StoredLength(kept_tail, memo);
    const auto limit = static_cast<std::size_t>(max_length);
    // When the kept text already exceeds the limit, room is 0 and the whole insertion is dropped,
    // while the kept text stays as it was.
    std::size_t room = limit > kept ? limit - kept : 0;
    std::size_t n = 0;
    for (; n < inserted.size(); ++n) {
      // The loop stops at the first character that does not fit rather than skipping it. Limit 5,
      // kept 3, memo insertion "a\nb": "a" leaves 1, the break costs 2, so only "a" is kept.
      const std::size_t cost = memo && inserted[n] == u'\n' ? 2 : 1;
      if (cost > room) break;
      room -= cost;
    }
    inserted.resize(n);
  }

  change.text.reserve(kept_head.size() + inserted.size() + kept_tail.size());
  change.text.append(kept_head).append(inserted).append(kept_tail);
  // The cursor is counted in UTF-16 units of the filtered text.
  change.cursor = kept_head.size() + inserted.size();
  return change;
}

}  // namespace dvel
