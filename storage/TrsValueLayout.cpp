/*
 * Writes and reads one key value in the section-stream layout the header describes. AppendKeyValue
 * appends the type code and its payload to a string, and ReadKeyValue parses the same bytes back
 * from a stream, checking each count and failing on a short read. Both take the length of
 * fixed-size payloads from FixedPayloadSize, so the two stay in step as long as that function
 * gives the same size for a code on both sides.
 */
#include "storage/TrsValueLayout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>

#include "storage/AppendRaw.h"

namespace dvel {
namespace {

// Copies sizeof(T) raw bytes into v as they are; on a short read it returns false and leaves v
// untouched.
template <typename T>
bool Get(std::istream& in, T& v) {
  char b[sizeof(T)];
  in.read(b, sizeof(T));
  if (in.gcount() != static_cast<std::streamsize>(sizeof(T))) return false;
  std::memcpy(&v, b, sizeof(T));
  return true;
}

// Exactly n bytes, read in steps so that a damaged count cannot demand a huge allocation.
bool ReadExact(std::istream& in, std::size_t n, std::string& out) {
  out.clear();
  constexpr std::size_t kStep = 1 << 16;
  while (out.size() < n) {
    // Grows by at most 64 KiB per read. A count of 2^31-1 against a 10-byte stream allocates one
    // 64 KiB step and then fails, instead of 2 GiB up front.
    const std::size_t chunk = std::min(kStep, n - out.size());
    const std::size_t old = out.size();
    out.resize(old + chunk);
    in.read(out.data() + old, static_cast<std::streamsize>(chunk));
    if (static_cast<std::size_t>(in.gcount()) != chunk) return false;
  }
  return true;
}

}  // namespace

void AppendKeyValue(std::string& out, const TrsKeyValue& v) {
  AppendRaw<std::uint16_t>(out, v.KeyType);
  if (v.KeyType == ktString) {
    // The count is two bytes per UTF-16 unit, so a 5-character text writes 10 and then its code
    // units as they are held in memory.
    AppendRaw<std::int32_t>(out, static_cast<std::int32_t>(v.Text.size() * 2));
    out.append(reinterpret_cast<const char*>(v.Text.data()), v.Text.size() * 2);
  } else if (v.KeyType == ktBuffer) {
    AppendRaw<std::int32_t>(out, static_cast<std::int32_t>(v.Bytes.size()));
    out += v.Bytes;
  } else {
    // ktEmpty and unknown codes add nothing after the type code.
    out.append(reinterpret_cast<const char*>(&v.Payload), FixedPayloadSize(v.KeyType));
  }
}

bool ReadKeyValue(std::istream& in, TrsKeyValue& value) {
  // The reset keeps a string or buffer read from carrying fields over from an earlier value.
  value = TrsKeyValue{};
  if (!Get(in, value.KeyType)) return false;
  if (value.KeyType == ktString || value.KeyType == ktBuffer) {
    std::int32_t bytes = 0;
    if (!Get(in, bytes) || bytes < 0) return false;
    if (value.KeyType == ktBuffer)
      return ReadExact(in, static_cast<std::size_t>(bytes), value.Bytes);
    std::string raw;
    // An odd count cannot be whole UTF-16 units, so the read fails before any bytes are taken.
    if (bytes % 2 != 0 || !ReadExact(in, static_cast<std::size_t>(bytes), raw)) return false;
    value.Text.resize(raw.size() / 2);
    std::memcpy(value.Text.data(), raw.data(), raw.size());
    return true;
  }
  const std::size_t n = FixedPayloadSize(value.KeyType);
  // Zeroed and sized for payloads of up to eight bytes; only n of them are copied into Payload.
  char b[8] = {};
  in.read(b, static_cast<std::streamsize>(n));
  if (static_cast<std::size_t>(in.gcount()) != n) return false;
  std::memcpy(&value.Payload, b, n);
  return true;
}

}  // namespace dvel
