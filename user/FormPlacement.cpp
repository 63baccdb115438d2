/*
 * Reads and writes the main window's placement as values under one HKEY_LOCAL_MACHINE key of the
 * RegistryStore. Each integer is stored as a four-byte little-endian DWORD, packed by DwordData
 * and unpacked by Dword, and the window state as a one-byte binary value. A read needs all four
 * edges and the state; only Topmost may be missing, and then it counts as off. Both directions
 * catch std::exception, so a registry failure comes back as nullopt or false.
 */
#include "user/FormPlacement.h"

#include <exception>
#include <string>

#include "platform/RegistryStore.h"

namespace dvel {
namespace {

std::optional<std::uint32_t> Dword(const RegistryKey& key, std::u16string_view name) {
  const std::optional<RegValue> v = key.QueryValue(name);
  if (!v || v->type != kRegDword || v->data.size() != 4) return std::nullopt;
  std::uint32_t n = 0;
  // The bytes are little-endian and are folded from byte 3 down to byte 0, so the data 10 00 00 00
  // gives 16.
  for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(v->data[std::size_t(i)]);
  return n;
}

std::string DwordData(std::uint32_t n) {
  std::string data(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<char>(n >> (8 * i) & 0xFF);
  return data;
}

}  // namespace

std::optional<FormPlacement> ReadFormPlacement(RegistryStore& store) {
  try {
    const std::optional<RegistryKey> key = store.OpenKey(RegRoot::kLocalMachine, kFormPlacementKey);
    if (!key) return std::nullopt;
    const auto left = Dword(*key, u"Left");
    const auto top = Dword(*key, u"Top");
    const auto width = Dword(*key, u"Width");
    const auto height = Dword(*key, u"Height");
    const std::optional<RegValue> state = key->QueryValue(u"WindowState");
    if (!left || !top || !width || !height || !state || state->type != kRegBinary ||
        state->data.size() != 1)
      return std::nullopt;
    FormPlacement p;
    // A negative coordinate, such as a screen to the left of the primary, comes back through the
    // unsigned form: -8 is stored as 0xFFFFFFF8 and reads back as -8.
    p.Left = static_cast<std::int32_t>(*left);
    p.Top = static_cast<std::int32_t>(*top);
    p.Width = static_cast<std::int32_t>(*width);
    p.Height = static_cast<std::int32_t>(*height);
    p.WindowState = static_cast<std::uint8_t>(state->data[0]);
    p.Topmost = Dword(*key, u"Topmost").value_or(0) != 0;
    return p;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool WriteFormPlacement(RegistryStore& store, const FormPlacement& p) {
  try {
    std::optional<RegistryKey> key = store.CreateKey(RegRoot::kLocalMachine, kFormPlacementKey);
    if (!key) return false;
    // The &= keeps writing the remaining values after one fails, and the result is false if any of
    // them failed.
    bool ok = key->SetValue(u"Left", kRegDword, DwordData(static_cast<std::uint32_t>(p.Left)));
    ok &= key->SetValue(u"Top", kRegDword, DwordData(static_cast<std::uint32_t>(p.Top)));
    ok &= key->SetValue(u"Width", kRegDword, DwordData(static_cast<std::uint32_t>(p.Width)));
    ok &= key->SetValue(u"Height", kRegDword, DwordData(static_cast<std::uint32_t>(p.Height)));
    ok &=
        key->SetValue(u"WindowState", kRegBinary, std::string(1, static_cast<char>(p.WindowState)));
    ok &= key->SetValue(u"Topmost", kRegDword, DwordData(p.Topmost ? 1 : 0));
    // Flush runs even when a SetValue returned false.
    store.Flush();
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace dvel
