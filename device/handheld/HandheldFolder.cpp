/*
 * Reads the handheld folder from a registry string value and falls back to "Handheld" in the data
 * directory. The bytes are decoded as little-endian UTF-16 up to the first zero unit.
 */
#include "device/handheld/HandheldFolder.h"

#include <string>

#include "storage/rsUtils.h"

namespace dvel {

std::filesystem::path HandheldFolder(RegistryStore& registry,
                                     const std::filesystem::path& data_dir) {
  std::filesystem::path fallback = data_dir / "Handheld";
  const std::optional<RegistryKey> key =
      registry.OpenKey(RegRoot::kLocalMachine, u"Software\\Quorvane\\VEL");
  if (!key) return fallback;
  const std::optional<RegValue> value = key->QueryValue(u"Handheld");
  if (!value || (value->type != kRegSz && value->type != kRegExpandSz)) return fallback;
  std::u16string text;
  // A trailing odd byte is ignored.
  for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(value->data[i]) |
                                            static_cast<unsigned char>(value->data[i + 1]) << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  if (text.empty() || !IsWellFormedUtf16(text)) return fallback;
  // A relative value lands below `data_dir`; an absolute one replaces it.
  return data_dir / std::filesystem::path(WideToUtf8(text));
}

}  // namespace dvel
