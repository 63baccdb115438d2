/*
 * Finds the per-user XDG config and data folders: an absolute path in the environment variable
 * wins, else a fixed subfolder of the home folder, taken from HOME or from the password database.
 */
#include "platform/XdgPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/Error.h"

namespace dvel {
namespace {

std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it sets no limit, so a 16384-byte buffer is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A zero return with found still null means the user has no entry; a relative home directory is
  // refused just as a relative HOME is.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  throw Error(ErrorKind::kFile, "no home folder: HOME is unset and the user has no home entry");
}

std::filesystem::path FromEnvironment(const char* variable, const char* fallback_below_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  return HomeFolder() / fallback_below_home;
}

}  // namespace

std::filesystem::path XdgConfigHome() {
  return FromEnvironment("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path XdgDataHome() {
  return FromEnvironment("XDG_DATA_HOME", ".local/share");
}

}  // namespace dvel
