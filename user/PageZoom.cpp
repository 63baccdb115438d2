/*
 * Moves the page zoom between the steps of kPageZoomSteps and stores it as one little-endian
 * DWORD. Both the read and the write clamp the value to 100..300. Any std::exception from the
 * store becomes 100 on a read or false on a write.
 */
#include "user/PageZoom.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace dvel {
namespace {

constexpr std::u16string_view kKey = u"Software\\Quorvane\\VEL";
constexpr std::u16string_view kValue = u"PageZoom";

}  // namespace

int ZoomedIn(int percent) {
  // A percent between steps goes to the next step up, so 130 gives 150; 300 or more gives
  // kLargestZoom.
  for (const int step : kPageZoomSteps)
    if (step > percent) return step;
  return kLargestZoom;
}

int ZoomedOut(int percent) {
  // Walks from the largest step down, so 130 gives 125; 100 or less gives kActualSize.
  for (auto step = kPageZoomSteps.rbegin(); step != kPageZoomSteps.rend(); ++step)
    if (*step < percent) return *step;
  return kActualSize;
}

int ReadPageZoom(RegistryStore& registry) {
  try {
    const std::optional<RegistryKey> key = registry.OpenKey(RegRoot::kLocalMachine, kKey);
    if (!key) return kActualSize;
    const std::optional<RegValue> value = key->QueryValue(kValue);
    if (!value || value->type != kRegDword || value->data.size() != 4) return kActualSize;
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i)
      n = n << 8 | static_cast<unsigned char>(value->data[static_cast<std::size_t>(i)]);
    // The value is clamped but not snapped to a step: a stored 50 reads as 100, 1000 as 300, and
    // 110 stays 110.
    return static_cast<int>(std::clamp<std::uint32_t>(n, kActualSize, kLargestZoom));
  } catch (const std::exception&) {
    return kActualSize;
  }
}

bool WritePageZoom(RegistryStore& registry, int percent) {
  try {
    std::optional<RegistryKey> key = registry.CreateKey(RegRoot::kLocalMachine, kKey);
    if (!key) return false;
    // The clamp comes before the unsigned cast, so a negative percent is saved as 100 and never
    // wraps to a huge DWORD.
    const auto n = static_cast<std::uint32_t>(std::clamp(percent, kActualSize, kLargestZoom));
    std::string data(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<char>(n >> (8 * i) & 0xFF);
    const bool ok = key->SetValue(kValue, kRegDword, data);
    registry.Flush();
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace dvel
