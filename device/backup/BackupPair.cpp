#include "device/backup/BackupPair.h"

#include <unordered_map>
#include <unordered_set>

#include "device/backup/BackupManifest.h"
#include "device/backup/DesktopSide.h"
#include "device/link/HandheldDatabase.h"
#include "pages/PageSection.h"
#include "platform/AtomicFile.h"
#include "platform/Unicode.h"
#include "storage/BinFormat.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

bool IsTemplateSectionName(std::u16string_view name) {
  static constexpr std::u16string_view kExtension = u".sho";
  if (name.size() <= kExtension.size()) return false;
  const std::u16string_view tail = name.substr(name.size() - kExtension.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char16_t c = tail[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

std::string Quoted(std::u16string_view name) {
  return "\"" + WideToDisplayUtf8(name) + "\"";
}

// The detail of a FileError about `file`, without the file's name in front.
std::string Detail(const FileError& e) {
  return e.detail();
}

std::string ReadBackupFile(const fs::path& file, const std::string& what) {
  try {
    return ReadWholeFile(file, kMaxBinFileSize);
  } catch (const FileError& e) {
    throw BackupRefusedError(file.string() + " is not " + what + " (" + Detail(e) + ")");
  }
}

void CheckHandheldBackup(std::string_view bytes, const fs::path& file, const std::string& what) {
  try {
    HandheldDatabase::FromBytes(bytes, file);
  } catch (const FileError& e) {
    throw BackupRefusedError(file.string() + " is not " + what + " (" + Detail(e) + ")");
  }
}

constexpr const char* kHandheldKind = "a backup of the database on the Pocket PC";
constexpr const char* kDesktopKind = "a backup of the page database on this computer";

}  // namespace

void CheckPageDatabase(std::string_view bytes, const fs::path& file) {
  if (bytes.empty()) {
    throw FileError(file, "the file is empty: a page database holds at least its format's header");
  }
  BinContent content;
  try {
    content = DecodeBinData(bytes, file);
  } catch (const FileError&) {
    throw;
  } catch (const std::exception& e) {
    throw FileError(file, e.what());
  }
  // Loaded as the program loads its page database, so nothing passes here that it refuses.
  {
    const std::string copy(bytes);
    TrsBinData data;
    data.SetFilePath(file);
    data.OnLoadFromStream = [&copy](TrsStreamData&, TrsMemoryStream& stream, bool&) {
      stream.Write(copy.data(), copy.size());
    };
    TrsStorage check;
    check.SetOptions({});
    check.SetStorageData(&data);
    check.Load();
  }
  std::unordered_set<int> template_sections;
  std::unordered_set<int> pages;
  for (const TrsSectionItem& s : content.Sections) {
    if (s.ParentId != 0) continue;
    if (IsTemplateSectionName(s.Name)) {
      template_sections.insert(s.Id);
    } else if (!IsSyncOwnName(s.Name)) {
      throw FileError(file, "it holds the section " + Quoted(s.Name) +
                                ", which is neither a page template's nor the synchronisation's");
    }
  }
  for (const TrsSectionItem& s : content.Sections) {
    if (template_sections.contains(s.ParentId)) pages.insert(s.Id);
  }
  // Page section id -> bit 1 "Data", bit 2 "Key", bit 4 any key. A page section without any
  // key is what opening a page that was never written leaves (an index older than the
  // database, say): an empty page, not a sign of another kind of file.
  std::unordered_map<int, int> found;
  for (const TrsKeyItem& k : content.Keys) {
    if (!pages.contains(k.SectionId)) continue;
    int& bits = found[k.SectionId];
    bits |= 4;
    if (SameName(k.Name, u"Data")) bits |= 1;
    if (SameName(k.Name, u"Key")) bits |= 2;
  }
  for (const TrsSectionItem& s : content.Sections) {  // in file order: the first one is named
    const auto it = found.find(s.Id);
    if (pages.contains(s.Id) && it != found.end() && it->second != 7) {
      throw FileError(file,
                      "it holds the page " + Quoted(s.Name) + " without its \"Data\" and \"Key\"");
    }
  }
}

BackupPair ReadBackupPair(const fs::path& folder) {
  const fs::path handheld_file = folder / kHandheldBackupName;
  const fs::path desktop_file = folder / kDesktopBackupName;
  const fs::path manifest_file = folder / kBackupManifestName;
  FileSystem& fsys = CurrentFileSystem();
  try {
    if (fsys.Info(handheld_file).kind != FileKind::kRegular) {
      throw BackupMissingError(handheld_file.string() + " is not there");
    }
  } catch (const FileError& e) {
    throw BackupMissingError(e.what());
  }

  BackupPair pair;
  pair.handheld = ReadBackupFile(handheld_file, kHandheldKind);
  CheckHandheldBackup(pair.handheld, handheld_file, kHandheldKind);
  bool desktop_there = false;
  try {
    desktop_there = fsys.LinkInfo(desktop_file).Exists();
  } catch (const FileError& e) {
    throw BackupRefusedError(e.what());
  }
  if (desktop_there) {
    pair.desktop = ReadBackupFile(desktop_file, kDesktopKind);
    try {
      CheckPageDatabase(*pair.desktop, desktop_file);
    } catch (const FileError& e) {
      throw BackupRefusedError(desktop_file.string() + " is not " + kDesktopKind + " (" +
                               Detail(e) + ")");
    }
  }

  std::optional<std::string> manifest_text;
  try {
    manifest_text = ReadFileIfPresent(manifest_file, kMaxBackupManifestSize);
  } catch (const FileError& e) {
    throw BackupRefusedError(std::string(e.what()) +
                             "; without it the two files cannot be told "
                             "to belong together");
  }
  if (!manifest_text) return pair;  // a backup from before manifests: the checks are all there is
  BackupManifest manifest;
  try {
    manifest = ParseBackupManifest(*manifest_text, manifest_file);
  } catch (const FileError& e) {
    throw BackupRefusedError(e.what());
  }
  if (!manifest.complete) {
    throw BackupRefusedError("the backup in " + folder.string() +
                             " was stopped while it replaced the files (its manifest says it is "
                             "incomplete), so they may not belong together. Make a new backup.");
  }
  if (!pair.desktop) {
    throw BackupRefusedError(desktop_file.string() +
                             " is missing, although the backup's manifest lists it");
  }
  const auto check = [&](const fs::path& file, std::string_view bytes,
                         const BackupFileEntry& listed) {
    if (DescribeBackupFile(bytes) != listed) {
      throw BackupRefusedError(file.string() +
                               " is not the file this backup's manifest lists (its size or "
                               "checksum differs): the two files do not belong together");
    }
  };
  check(handheld_file, pair.handheld, manifest.handheld);
  check(desktop_file, *pair.desktop, manifest.desktop);
  pair.taken = manifest.taken;
  return pair;
}

bool HoldsBackup(const fs::path& folder) {
  FileSystem& fsys = CurrentFileSystem();
  for (const char* name : {kHandheldBackupName, kDesktopBackupName, kBackupManifestName}) {
    if (fsys.LinkInfo(folder / name).Exists()) return true;
  }
  return false;
}

void WriteBackupPair(const fs::path& folder, std::string_view handheld, std::string_view desktop,
                     const std::string& taken) {
  const fs::path manifest_file = folder / kBackupManifestName;
  const std::string manifest = FormatBackupManifest(
      {true, taken, DescribeBackupFile(handheld), DescribeBackupFile(desktop)});
  // Both files are written whole before anything of the earlier backup changes.
  StagedFile staged_handheld(folder / kHandheldBackupName, handheld);
  StagedFile staged_desktop(folder / kDesktopBackupName, desktop);
  std::optional<std::string> earlier_manifest;
  try {
    earlier_manifest = ReadFileIfPresent(manifest_file, kMaxBackupManifestSize);
  } catch (const FileError&) {
    // Replaced all the same; a manifest that cannot be read did not make a restorable backup.
  }
  // From here until the new manifest is in place, the folder says it holds no whole backup: only
  // the manifest written last tells a whole pair from one file of each backup.
  WriteFileAtomically(manifest_file, FormatIncompleteBackupManifest());
  try {
    staged_handheld.Commit();
  } catch (const FileError&) {
    // Neither file was replaced: the earlier backup is whole again once its manifest is back.
    try {
      if (earlier_manifest) {
        WriteFileAtomically(manifest_file, *earlier_manifest);
      } else {
        RemoveFile(manifest_file);
      }
    } catch (const FileError&) {
      // It stays marked incomplete: refused rather than taken for whole.
    }
    throw;
  }
  try {
    staged_desktop.Commit();
    WriteFileAtomically(manifest_file, manifest);
  } catch (const FileError& e) {
    throw FileError(e.file(),
                    e.detail() + "\nThe backup in " + folder.string() +
                        " is incomplete now and cannot be restored: make a new one.",
                    e.code());
  }
}

}  // namespace dvel
