#pragma once

#include <cstring>
#include <string>
#include <type_traits>

namespace dvel {

// Appends the bytes of a number as the host holds it: little-endian on every platform we build
// for, which is how the stream and value formats store numbers.
template <typename T>
void AppendRaw(std::string& out, T v) {
  static_assert(std::is_arithmetic_v<T>);
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.append(b, sizeof(T));
}

}  // namespace dvel
