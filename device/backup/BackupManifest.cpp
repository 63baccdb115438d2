/*
 * Writes and parses the text manifest of a backup pair: a fixed first line, then either
 * "incomplete" alone or a "taken " line and one "<name> <size> <sha256>" line per backup file.
 * FormatBackupManifest writes the time, then the handheld entry, then the desktop entry. The
 * parser accepts those lines in any order after the first, each at most once, and needs either
 * "incomplete" alone or all three. Entries come from DescribeBackupFile, so comparing an entry
 * with a file checks both its size and its checksum.
 */
#include "device/backup/BackupManifest.h"

#include <charconv>
#include <optional>
#include <vector>

#include "device/backup/DesktopSide.h"
#include "platform/FileSystem.h"
#include "platform/Sha256.h"

namespace dvel {
namespace {

constexpr std::string_view kFirstLine = "Desktop VEL backup manifest 1";
constexpr std::string_view kIncomplete = "incomplete";
constexpr std::string_view kTaken = "taken ";
constexpr std::size_t kSha256Digits = 64;
constexpr std::size_t kMaxTakenLength = 64;

// Splits at '\n'. A final newline adds no empty line, because the loop stops once the text is used
// up: "a\nb\n" gives "a" and "b". An empty line in the middle is kept, and a '\r' stays part of
// its line; the parser later rejects both.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Only lowercase hex digits pass; an uppercase checksum is refused.
bool IsSha256(std::string_view s) {
  if (s.size() != kSha256Digits) return false;
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::uint64_t> ParseSize(std::string_view s) {
  std::uint64_t value = 0;
  // A leading zero is refused so that each size has one spelling; "0" alone is allowed. from_chars
  // rejects a sign and any value above 64 bits.
  if (s.empty() || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Rejects control characters and any byte outside 0x20–0x7E, including bytes with the high bit
// set.
bool IsPrintableAscii(std::string_view s) {
  for (const char c : s) {
    if (c < ' ' || c > '~') return false;
  }
  return true;
}

std::string FileLine(const char* name, const BackupFileEntry& entry) {
  return std::string(name) + " " + std::to_string(entry.size) + " " + entry.sha256 + "\n";
}

}  // namespace

BackupFileEntry DescribeBackupFile(std::string_view bytes) {
  return {bytes.size(), Sha256Hex(bytes)};
}

std::string FormatBackupManifest(const BackupManifest& m) {
  return std::string(kFirstLine) + "\n" + std::string(kTaken) + m.taken + "\n" +
         FileLine(kHandheldBackupName, m.handheld) + FileLine(kDesktopBackupName, m.desktop);
}

std::string FormatIncompleteBackupManifest() {
  return std::string(kFirstLine) + "\n" + std::string(kIncomplete) + "\n";
}

BackupManifest ParseBackupManifest(std::string_view text, const std::filesystem::path& file) {
  // Always throws; it returns BackupManifest only so that "return fail(...)" compiles in a
  // function that returns a manifest.
  const auto fail = [&file](const std::string& what) -> BackupManifest {
    throw FileError(file, "is not a backup manifest: " + what);
  };
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.empty() || lines.front() != kFirstLine)
    return fail("its first line is not \"" + std::string(kFirstLine) + "\"");
  BackupManifest m;
  bool incomplete = false;
  bool taken = false;
  bool handheld = false;
  bool desktop = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // i counts from 0, so the message uses i + 1 to match line numbering from 1.
    const std::string where = "line " + std::to_string(i + 1);
    if (line == kIncomplete) {
      if (incomplete) return fail(where + " says again that it is incomplete");
      incomplete = true;
    } else if (line.starts_with(kTaken)) {
      const std::string_view value = line.substr(kTaken.size());
      if (taken) return fail(where + " gives the time again");
      if (value.empty() || value.size() > kMaxTakenLength || !IsPrintableAscii(value))
        return fail(where + " gives no time that can be shown");
      m.taken = std::string(value);
      taken = true;
    } else {
      // "<file name> <size> <sha256>"
      const std::size_t first = line.find(' ');
      // Name and size may not contain spaces. Any further space ends up inside the checksum, which
      // then fails IsSha256 on its length.
      const std::size_t second =
          first == std::string_view::npos ? first : line.find(' ', first + 1);
      if (second == std::string_view::npos) return fail(where + " is not a line of the manifest");
      const std::string_view name = line.substr(0, first);
      const std::optional<std::uint64_t> size =
          ParseSize(line.substr(first + 1, second - first - 1));
      const std::string_view sum = line.substr(second + 1);
      if (!size || !IsSha256(sum)) return fail(where + " gives no size and checksum");
      BackupFileEntry* entry = nullptr;
      bool* seen = nullptr;
      if (name == kHandheldBackupName) {
        entry = &m.handheld;
        seen = &handheld;
      } else if (name == kDesktopBackupName) {
        entry = &m.desktop;
        seen = &desktop;
      } else {
        return fail(where + " names a file that is not part of a backup");
      }
      if (*seen) return fail(where + " names " + std::string(name) + " again");
      *entry = {*size, std::string(sum)};
      *seen = true;
    }
  }
  // An incomplete manifest comes back with complete still false and all its entries empty.
  if (incomplete) {
    if (taken || handheld || desktop) return fail("it says it is incomplete and lists files");
    return m;
  }
  if (!taken || !handheld || !desktop) return fail("it does not list both files and the time");
  m.complete = true;
  return m;
}

}  // namespace dvel
