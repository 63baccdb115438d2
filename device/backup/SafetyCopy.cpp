#include "device/backup/SafetyCopy.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <system_error>

#include "device/link/HandheldDatabase.h"
#include "device/link/HandheldFileCopy.h"
#include "device/link/HandheldNames.h"
#include "platform/AtomicFile.h"
#include "platform/Unicode.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

// A copy's folder is named "YYYY-MM-DD HH-MM-SS" in local time (no colons: they are awkward in
// file names), with " (N)" after it for a second copy within the same second.
constexpr std::size_t kStampLength = 19;
constexpr const char* kUnfinishedSuffix = ".partial";

std::string FolderStamp(Clock::TimePoint when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
  return std::string(text, n);
}

struct CopyName {
  std::string stamp;
  int number = 1;
};

bool IsStamp(std::string_view s) {
  static constexpr std::string_view kShape = "dddd-dd-dd dd-dd-dd";
  if (s.size() != kStampLength) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(s[i])) != 0;
    if (kShape[i] == 'd' ? !digit : s[i] != kShape[i]) return false;
  }
  return true;
}

std::optional<CopyName> ParseCopyName(const std::string& name) {
  if (name.size() < kStampLength || !IsStamp(std::string_view(name).substr(0, kStampLength))) {
    return std::nullopt;
  }
  CopyName parsed{name.substr(0, kStampLength), 1};
  if (name.size() == kStampLength) return parsed;
  const std::string_view rest = std::string_view(name).substr(kStampLength);
  if (rest.size() < 4 || !rest.starts_with(" (") || !rest.ends_with(")")) return std::nullopt;
  const std::string_view digits = rest.substr(2, rest.size() - 3);
  if (digits.size() > 6 || digits.starts_with('0')) return std::nullopt;
  int number = 0;
  for (const char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 2) return std::nullopt;
  parsed.number = number;
  return parsed;
}

std::string FolderName(const CopyName& name) {
  return name.number == 1 ? name.stamp : name.stamp + " (" + std::to_string(name.number) + ")";
}

// "2026-12-15 14-03-22" as "2026-12-15 14:03:22".
std::string ShownStamp(std::string stamp) {
  stamp[13] = ':';
  stamp[16] = ':';
  return stamp;
}

struct ListedCopy {
  CopyName name;
  fs::path folder;
};

std::vector<ListedCopy> ListCopies(const fs::path& root) {
  std::vector<ListedCopy> copies;
  std::vector<DirEntry> entries;
  try {
    entries = CurrentFileSystem().List(root);
  } catch (const FileError&) {
    return copies;  // no folder yet, or none that can be read: no copies
  }
  for (const DirEntry& entry : entries) {
    if (entry.kind != FileKind::kDirectory) continue;  // a link is no copy
    if (std::optional<CopyName> name = ParseCopyName(entry.name)) {
      copies.push_back({*name, root / entry.name});
    }
  }
  std::sort(copies.begin(), copies.end(), [](const ListedCopy& a, const ListedCopy& b) {
    return a.name.stamp != b.name.stamp ? a.name.stamp > b.name.stamp
                                        : a.name.number > b.name.number;
  });
  return copies;
}

// A folder and what it holds, or nothing when it cannot be removed now (it is tried again later).
void RemoveIfPossible(const fs::path& folder) {
  try {
    RemoveTree(folder);
  } catch (const FileError&) {
  }
}

// Copies a run never finished (the program ended half-way) are not copies: they go.
void RemoveUnfinished(const fs::path& root) {
  for (const DirEntry& entry : CurrentFileSystem().List(root)) {
    if (entry.name.starts_with('.') && entry.name.ends_with(kUnfinishedSuffix)) {
      RemoveIfPossible(root / entry.name);
    }
  }
}

void SyncFolder(const fs::path& folder) {
  try {
    CurrentFileSystem().SyncDirectory(folder);
  } catch (const FileError&) {
    // Best effort: the rename itself has happened.
  }
}

// Removes a folder unless it was kept.
class FolderGuard {
 public:
  explicit FolderGuard(fs::path folder) : folder_(std::move(folder)) {}
  ~FolderGuard() {
    if (folder_.empty()) return;
    try {
      RemoveTree(folder_);
    } catch (...) {
      // A destructor cannot report; the next copy removes what is left.
    }
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;
  void Keep() { folder_.clear(); }

 private:
  fs::path folder_;
};

void WriteChecked(const fs::path& file, const std::string& data) {
  WriteFileAtomically(file, data);
  if (ReadWholeFile(file, kMaxBinFileSize) != data)
    throw FileError(file, "the copy did not read back as written");
}

}  // namespace

fs::path SafetyCopiesFolder(const fs::path& data_dir) {
  return data_dir / "Backup" / "Before last synchronisation";
}

std::vector<SafetyCopy> ListSafetyCopies(const fs::path& data_dir) {
  std::vector<SafetyCopy> copies;
  for (const ListedCopy& c : ListCopies(SafetyCopiesFolder(data_dir))) {
    copies.push_back({c.folder, ShownStamp(c.name.stamp)});
  }
  return copies;
}

SafetyCopyResult TakeSafetyCopy(DeviceLink& link, const DesktopSide& desktop, Clock& clock) {
  const fs::path root = SafetyCopiesFolder(desktop.data_dir);
  try {
    FileSystem& fsys = CurrentFileSystem();
    CreateDirectories(root);
    RemoveUnfinished(root);

    CopyName name{FolderStamp(clock.Now()), 1};
    while (PathExists(root / FolderName(name))) ++name.number;
    const fs::path folder = root / FolderName(name);
    // Filled under a hidden name and renamed when complete: a copy that is listed is whole.
    const fs::path unfinished = root / ("." + FolderName(name) + kUnfinishedSuffix);
    if (!fsys.CreateDirectory(unfinished)) {
      throw FileError(unfinished, "cannot create the folder: it is there already");
    }
    FolderGuard guard(unfinished);

    // The file as the program holds the pages now, not as they were last written: an unchanged
    // tree is the file already, and is not written again.
    if (desktop.database.Modified()) desktop.database.Save();
    const std::u16string handheld_path = link.DataFilePath(kDatabaseFile);
    const std::optional<std::string> handheld_db =
        ReadWholeHandheldFile(link.transport(), handheld_path, HandheldDatabase::MaxFileSize());
    if (!handheld_db) {
      throw HandheldCopyError("\"" + HandheldPathText(handheld_path) + "\" cannot be opened");
    }
    // A copy that Undo would refuse to put back is no copy. The agent has just listed this
    // database (prep reads it as the check does), so only what it cannot have read is refused
    // here, without decoding it again: an empty file.
    if (handheld_db->empty())
      HandheldDatabase::FromBytes(*handheld_db, WideToDisplayUtf8(handheld_path));
    // The page database's file is only ever replaced whole, never changed in place, so a second
    // name for it is a copy that stays as it is; the handheld's file, written after it, makes
    // the folder durable for both. Where the file system has no such names, the bytes are copied.
    const fs::path desktop_copy = unfinished / kDesktopBackupName;
    const bool linked = LinkFile(desktop.database_file, desktop_copy);
    WriteChecked(unfinished / kHandheldBackupName, *handheld_db);
    if (!linked) WriteChecked(desktop_copy, ReadWholeFile(desktop.database_file, kMaxBinFileSize));

    try {
      fsys.Rename(unfinished, folder);
    } catch (const FileError& e) {
      throw FileError(folder, "cannot name the copy: " + e.detail(), e.code());
    }
    guard.Keep();
    SyncFolder(root);

    // The oldest go (never the one just taken, even when the clock was set back); one that
    // cannot be removed now is tried again next time.
    const std::vector<ListedCopy> copies = ListCopies(root);
    for (std::size_t i = kSafetyCopiesKept; i < copies.size(); ++i) {
      if (copies[i].folder != folder) RemoveIfPossible(copies[i].folder);
    }
    return {SafetyCopy{folder, ShownStamp(name.stamp)}, {}};
  } catch (const std::exception& e) {
    return {std::nullopt, FailureText(e)};
  }
}

MessageRequest SafetyCopyFailedMessage(const std::string& error) {
  return {
      "The synchronisation was stopped before it changed anything: a safety copy of the data "
      "files on the Pocket PC and the Desktop Computer could not be taken.\n\n" +
          error,
      "Sync Error", MsgIcon::kError, kMsgOk, kMsgOk};
}

}  // namespace dvel
