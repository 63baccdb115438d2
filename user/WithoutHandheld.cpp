/*
 * Reads and writes the local-machine registry flag that records use without a handheld. Every
 * registry exception is swallowed, so reading counts as unset and a failed write changes nothing.
 */
#include "user/WithoutHandheld.h"

#include <exception>
#include <optional>
#include <string>

namespace dvel {
namespace {

constexpr std::u16string_view kKey = u"Software\\Quorvane\\VEL";
constexpr std::u16string_view kValue = u"WithoutHandheld";

}  // namespace

bool UsedWithoutHandheld(RegistryStore& registry) {
  try {
    const std::optional<RegistryKey> key = registry.OpenKey(RegRoot::kLocalMachine, kKey);
    if (!key) return false;
    const std::optional<RegValue> value = key->QueryValue(kValue);
    // Any nonzero byte in the four-byte DWORD counts as set, not only the value 1.
    return value && value->type == kRegDword && value->data.size() == 4 &&
           value->data.find_first_not_of('\0') != std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

void RememberUsedWithoutHandheld(RegistryStore& registry, bool on) {
  try {
    if (on) {
      std::optional<RegistryKey> key = registry.CreateKey(RegRoot::kLocalMachine, kKey);
      if (!key) return;
      // The length is given explicitly because a plain C string would stop at the first embedded
      // zero and keep one byte.
      key->SetValue(kValue, kRegDword, std::string("\1\0\0\0", 4));
    } else {
      std::optional<RegistryKey> key = registry.OpenKey(RegRoot::kLocalMachine, kKey);
      // When the key or value is absent there is nothing to delete, and returning here also skips
      // the Flush.
      if (!key || !key->QueryValue(kValue)) return;
      key->DeleteValue(kValue);
    }
    registry.Flush();
  } catch (const std::exception&) {
    // Not remembered: the start asks again.
  }
}

}  // namespace dvel
