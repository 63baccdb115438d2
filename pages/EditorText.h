#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dvel {

// The text of a field editor after a change by the user (typing, pasting, dropping), in the
// editor's own form: UTF-16, and in a memo "\n" for a line break.
struct EditorChange {
  std::u16string text;
  std::size_t cursor = 0;  // just behind what was inserted
  // The characters of the insertion that were dropped because a value cannot hold them (each
  // once, in order; a character beyond UTF-16's first plane as its two units), so that the user
  // can be told. Line breaks a one-line editor drops are not among them.
  std::u16string refused;
};

// What an editor keeps when the user turned `before` into `after` with the cursor ending at
// `cursor`. Only the inserted part is looked at, so a stored value that is longer than the field
// allows, or holds what cannot be typed, stays as it was:
// - characters Windows-1252 cannot hold, "|", BEL and NUL are dropped; line breaks too, except in
//   a memo, where any of CR LF, CR and LF becomes one "\n";
// - with `max_length` above 0 the insertion is cut so that the text stays within `max_length`
//   characters, a memo's line break counting two (it is stored as CR LF); with 0 there is no
//   limit.
EditorChange FilterEditorChange(std::u16string_view before, std::u16string_view after,
                                std::size_t cursor, std::int32_t max_length, bool memo);

}  // namespace dvel
