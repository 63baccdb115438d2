/*
 * Adds or subtracts a repeating key byte at each position of the text. The char* and std::string
 * forms run the same Walk, and its sign chooses between scrambling and unscrambling.
 */
#include "user/Scramble.h"

#include <cstring>

namespace dvel {
namespace {

unsigned char KeyAt(const ScrambleKey& key, std::size_t j) {
  // The cycle has nine positions, the ninth adding zero: j = 0 uses key[1], j = 6 uses key[7], j =
  // 7 adds 0, and j = 8 uses key[0].
  const std::size_t k = (j + 1) % 9;
  return k == 8 ? 0 : key[k];
}

// Returns the length the text has afterwards.
template <int Sign>
std::size_t Walk(char* text, std::size_t length, const ScrambleKey& key) {
  for (std::size_t j = 0; j < length; ++j) {
    const auto b = static_cast<unsigned char>(text[j]);
    // The sum wraps modulo 256, so 0x41 + 0xF9 gives 0x3A.
    const auto out = static_cast<unsigned char>(b + Sign * KeyAt(key, j));
    text[j] = static_cast<char>(out);
    // The zero byte has been written, so the text ends at index j, which is returned as its new
    // length.
    if (out == 0) return j;
  }
  return length;
}

}  // namespace

void ScrambleText(char* text, const ScrambleKey& key) {
  Walk<1>(text, std::strlen(text), key);
}
void UnscrambleText(char* text, const ScrambleKey& key) {
  Walk<-1>(text, std::strlen(text), key);
}

bool ScrambleText(std::string& text, const ScrambleKey& key) {
  // The string is first cut at its first zero byte, as strlen would cut the char* form.
  text.resize(std::strlen(text.c_str()));
  const std::size_t n = text.size();
  // Walk returns the index of a byte that became zero, so the resize drops that byte and
  // everything after it.
  text.resize(Walk<1>(text.data(), n, key));
  return text.size() == n;
}

bool UnscrambleText(std::string& text, const ScrambleKey& key) {
  text.resize(std::strlen(text.c_str()));
  const std::size_t n = text.size();
  text.resize(Walk<-1>(text.data(), n, key));
  return text.size() == n;
}

}  // namespace dvel
