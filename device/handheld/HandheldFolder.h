#pragma once

#include <filesystem>

#include "platform/RegistryStore.h"

namespace dvel {

// The folder that stands for the handheld's file store: the registry value `Handheld` (a
// string) under HKEY_LOCAL_MACHINE\Software\Quorvane\VEL; a relative path is taken from the
// data directory; missing or empty: "<data directory>/Handheld". Throws as RegistryStore::OpenKey
// for a broken registry file.
std::filesystem::path HandheldFolder(RegistryStore& registry,
                                     const std::filesystem::path& data_dir);

}  // namespace dvel
