#pragma once

#include <string>
#include <string_view>

namespace dvel {

// Times are counted in minutes. The computed fields write "HH:MM" with at least two digits per
// part; reading back understands only exactly two hour digits, so 100 hours or more read as 0.

// True when the text is longer than 4 characters and its third character is ":".
bool IsTimeText(std::string_view text);

// 0 unless IsTimeText; otherwise the first two characters as hours and the fourth and fifth as
// minutes, each read as a leading decimal number.
int ParseTimeText(std::string_view text);

// The time text of m minutes (m >= 0): 75 gives 01:15, 6000 gives 100:00.
std::string FormatTimeText(long long minutes);

// A value read as a decimal number from its leading characters, as the template integers and
// the computed fields read them: leading blanks skipped, an optional sign, then digits up to the
// first other character; no digits read as 0. Saturates instead of overflowing.
long long ReadLeadingNumber(std::string_view text);

}  // namespace dvel
