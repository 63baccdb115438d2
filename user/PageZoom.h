#pragma once

#include <array>

#include "platform/RegistryStore.h"

namespace dvel {

// The page view's zoom in percent, for large screens: the page, its editors and its window grow
// together. The registry value `PageZoom` (DWORD, percent) under
// HKEY_LOCAL_MACHINE\Software\Quorvane\VEL keeps it from one run to the next.
inline constexpr std::array<int, 7> kPageZoomSteps{100, 125, 150, 175, 200, 250, 300};
inline constexpr int kActualSize = kPageZoomSteps.front();
inline constexpr int kLargestZoom = kPageZoomSteps.back();

// The next step above `percent`, or the largest; the next step below, or 100.
int ZoomedIn(int percent);
int ZoomedOut(int percent);

// The saved zoom, brought within 100 to 300; 100 when there is none, it is not a DWORD or the
// registry cannot be read.
int ReadPageZoom(RegistryStore& registry);
// Saves it; false when the registry could not be written (the zoom then lasts for this run).
bool WritePageZoom(RegistryStore& registry, int percent);

}  // namespace dvel
