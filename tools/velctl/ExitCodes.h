#pragma once

// The exit codes of every velctl command, in one place.

namespace dvel::velctl {

inline constexpr int kExitOk = 0;
// A value or request was refused: a value the format cannot hold, a page that exists, a wrong
// password; the synchronisation stopped early or could not update the handheld; a backup or
// restore did not complete.
inline constexpr int kExitRefused = 1;
// A file is broken, or cannot be read or written.
inline constexpr int kExitFile = 2;
// No such key, section or value.
inline constexpr int kExitNoSuchKey = 3;
// Wrong usage: an unknown command or option, missing or extra words, a value that does not fit
// its kind.
inline constexpr int kExitUsage = 64;

inline constexpr const char* kExitCodesHelp =
    "Exit codes: 0 done, 1 value or request refused (sync: stopped early, or the handheld not\n"
    "updated; backup and restore: not complete), 2 broken or unwritable file, 3 no such key,\n"
    "64 wrong usage.";

}  // namespace dvel::velctl
