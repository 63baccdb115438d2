#pragma once

#include <array>
#include <string>

namespace dvel {

// The reversible scramble of 8-bit text used for the stored desktop password, page record texts,
// template file records and the handheld's password. Every file the program or its handheld
// side scrambles uses the same key: the setting `ScrambleKey`, by default the bytes F8..FF.
using ScrambleKey = std::array<unsigned char, 8>;
inline constexpr ScrambleKey kDefaultScrambleKey = {0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

// In place on a zero-terminated text: byte j becomes byte + K[(j + 1) mod 9], K being the key
// followed by one zero byte, the cycle starting afresh at every call. A byte that becomes zero
// ends the text there; the bytes behind it are left as they were.
// REQUIRES: `text` is zero-terminated.
void ScrambleText(char* text, const ScrambleKey& key);
void UnscrambleText(char* text, const ScrambleKey& key);

// The same walk on a std::string (which ends at its first zero byte, if any). Returns true when
// every byte was transformed; false when a byte became zero, and the text is then cut there, as
// the zero-terminated form would leave it.
bool ScrambleText(std::string& text, const ScrambleKey& key);
bool UnscrambleText(std::string& text, const ScrambleKey& key);

}  // namespace dvel
