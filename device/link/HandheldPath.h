#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace dvel {

// The folder inside a simulated handheld that keeps the simulator's own state (cradle,
// application state); no handheld path reaches it.
inline constexpr std::string_view kSimulatorStateFolder = ".simulator";

// Maps a handheld path (UTF-16, backslashes, at most 127 units) to a file inside `root`, the
// folder that stands for the handheld's file store. Names match without regard to ASCII letter
// case, as on the handheld. nullopt for a path that is refused: empty or too long, one that
// names a drive (":"), holds "." or "..", a "/", a zero or half a surrogate pair, reaches the
// simulator's state, passes through a symbolic link, or would otherwise end outside `root`. A
// refused path behaves like a file that cannot be opened.
std::optional<std::filesystem::path> MapHandheldPath(const std::filesystem::path& root,
                                                     std::u16string_view path);

}  // namespace dvel
