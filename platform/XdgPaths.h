#pragma once

#include <filesystem>

namespace dvel {

// The per-user base folders of the XDG base directory rules. A variable that is unset, empty or
// not an absolute path is ignored, and the folder falls back to its default under the home
// folder ($HOME, else the password database's entry for the user).
// Throws Error (a file kind: nowhere to keep files) when no home folder can be found at all.
std::filesystem::path XdgConfigHome();  // $XDG_CONFIG_HOME or ~/.config
std::filesystem::path XdgDataHome();    // $XDG_DATA_HOME or ~/.local/share

}  // namespace dvel
