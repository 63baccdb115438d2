/*
 * Reads how many days deleted pages stay in the trash from the local machine's registry. It falls
 * back to 30 when the key or value is missing, malformed or cannot be read.
 */
#include "user/TrashDays.h"

#include <cstdint>
#include <exception>
#include <optional>

namespace dvel {

int ReadTrashDays(RegistryStore& registry) {
  constexpr int kDefault = 30;
  try {
    const std::optional<RegistryKey> key =
        registry.OpenKey(RegRoot::kLocalMachine, u"Software\\Quorvane\\VEL");
    if (!key) return kDefault;
    const std::optional<RegValue> value = key->QueryValue(u"TrashDays");
    if (!value || value->type != kRegDword || value->data.size() != 4) return kDefault;
    std::uint32_t n = 0;
    // The DWORD's four bytes are little-endian and are folded from the last byte down, so the
    // bytes 2C 01 00 00 give 300.
    for (int i = 3; i >= 0; --i)
      n = n << 8 | static_cast<unsigned char>(value->data[static_cast<std::size_t>(i)]);
    // More days than the clock's range means the same as keeping them.
    constexpr std::uint32_t kLongest = 1000000;
    // Capping at a million also keeps the cast to int from overflowing.
    return static_cast<int>(n > kLongest ? 0 : n);
  } catch (const std::exception&) {
    return kDefault;
  }
}

}  // namespace dvel
