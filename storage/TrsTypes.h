#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The record store's data model: the entries of the section and key arrays and the typed value
// a key holds. Shared by the tree (TrsStorage) and its back-ends.

namespace dvel {

enum TrsKeyType : std::uint16_t {
  ktEmpty = 0,
  ktString = 1,    // wide string owned by the key
  ktBuffer = 2,    // raw bytes owned by the key
  ktInteger = 3,   // int32
  ktFloat = 4,     // double
  ktCurrency = 5,  // int64: amount x 10000
  ktDateTime = 6,  // double: days since 1899-12-30
  ktBoolean = 7,   // 32 bits, 0 false
  ktPoint = 8,     // int32 x, int32 y
  ktInt64 = 9,
  ktPointer = 10,  // 32-bit value given by the caller
};
constexpr std::uint16_t kTrsKeyTypeCount = 11;

// The one table of payload sizes that every reader and writer of a key value uses: the bytes a
// fixed-size type stores, 0 for every other code (ktEmpty and unknown codes store nothing;
// ktString and ktBuffer store a length and what it counts, as each layout says).
constexpr std::size_t FixedPayloadSize(std::uint16_t type) {
  switch (type) {
    case ktInteger:
    case ktBoolean:
    case ktPointer:
      return 4;
    case ktFloat:
    case ktCurrency:
    case ktDateTime:
    case ktPoint:
    case ktInt64:
      return 8;
    default:
      return 0;
  }
}

struct TrsPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const TrsPoint&, const TrsPoint&) = default;
};

// A key's value. `Payload` holds the payload bytes of the fixed-size types (FixedPayloadSize of
// them, the rest zero) exactly as the file formats store them (little-endian host assumed, as on
// every platform we build for); `Text` and `Bytes` hold the owned payloads of ktString and
// ktBuffer. Only the member that `KeyType` names is meaningful. A key whose code is overwritten
// with SetKeyType keeps its payload in memory, but no layout stores a payload for ktEmpty or an
// unknown code, so a file, a stream or an encryption round trip gives them none.
struct TrsKeyValue {
  std::uint16_t Options = 0;  // free word for callers; never interpreted, never stored in files
  std::uint16_t KeyType = ktEmpty;
  std::uint64_t Payload = 0;
  std::u16string Text;
  std::string Bytes;

  template <typename T>
  T Get() const {
    static_assert(sizeof(T) <= sizeof(Payload));
    T v;
    std::memcpy(&v, &Payload, sizeof(T));
    return v;
  }
  template <typename T>
  void Set(T v) {
    static_assert(sizeof(T) <= sizeof(Payload));
    Payload = 0;
    std::memcpy(&Payload, &v, sizeof(T));
  }
  // Frees what the value owns and makes it ktEmpty; Options stay.
  void Reset() {
    KeyType = ktEmpty;
    Payload = 0;
    Text.clear();
    Text.shrink_to_fit();
    Bytes.clear();
    Bytes.shrink_to_fit();
  }
};

struct TrsSectionItem {
  std::u16string Name;        // never empty, no "/" or "\"
  std::int32_t Id = 0;        // 1 and up, unique in the storage
  std::int32_t ParentId = 0;  // 0: top level
};

struct TrsKeyItem {
  std::u16string Name;         // may be empty, no "/" or "\"
  std::int32_t SectionId = 0;  // 0: top level
  TrsKeyValue Value;
};

}  // namespace dvel
