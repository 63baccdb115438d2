#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "platform/LinkFreePath.h"
#include "platform/PersistencePoint.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxSymlinkHops = 40;  // what the system allows in one path
constexpr std::size_t kTemporarySuffixLength = 6;
constexpr int kTemporaryNameTries = 100;

std::error_code Errc(std::errc e) {
  return std::make_error_code(e);
}

// The file a save must replace: where the symbolic links that `file` is lead to.
fs::path ResolveLinks(FileSystem& fsys, const fs::path& file) {
  fs::path p = file;
  for (int hops = 0; fsys.LinkInfo(p).kind == FileKind::kSymlink; ++hops) {
    if (hops == kMaxSymlinkHops)
      throw FileError(file, "too many levels of symbolic links",
                      Errc(std::errc::too_many_symbolic_link_levels));
    const fs::path target = fsys.ReadSymlink(p);
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p;
}

bool IsTemporaryOf(std::string_view entry, std::string_view prefix) {
  if (entry.size() != prefix.size() + kTemporarySuffixLength || !entry.starts_with(prefix))
    return false;
  for (const char c : entry.substr(prefix.size())) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// Temporary files of earlier saves of the same file that never got renamed: the program was
// killed during the save. Another save of the same file running at this moment would lose its
// temporary file and report the failure; nothing of the user's is lost either way.
void RemoveLeftovers(FileSystem& fsys, const fs::path& dir, const std::string& prefix) {
  std::vector<DirEntry> entries;
  try {
    entries = fsys.List(dir);
  } catch (const FileError&) {
    return;  // the save itself will report what is wrong with the folder
  }
  for (const DirEntry& entry : entries) {
    if (entry.kind != FileKind::kRegular || !IsTemporaryOf(entry.name, prefix)) continue;
    try {
      fsys.Remove(dir / entry.name);
    } catch (const FileError&) {
      // Not ours to remove (another user's folder, say): it does no harm where it is.
    }
  }
}

std::string RandomSuffix() {
  static constexpr std::string_view kChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
  std::string suffix(kTemporarySuffixLength, '0');
  for (char& c : suffix) c = kChars[pick(random)];
  return suffix;
}

struct Temporary {
  fs::path path;
  std::unique_ptr<File> file;
};

Temporary CreateTemporary(FileSystem& fsys, const fs::path& dir, const std::string& prefix,
                          std::uint32_t mode, const fs::path& no_links_below) {
  OpenOptions options;
  options.access = FileAccessMode::kWrite;
  options.disposition = FileDisposition::kCreateNew;
  options.follow_symlinks = false;
  options.create_mode = mode;  // the umask applies, as to any new file
  options.no_links_below = no_links_below;
  for (int attempt = 1;; ++attempt) {
    const fs::path path = dir / (prefix + RandomSuffix());
    try {
      return Temporary{path, fsys.Open(path, options)};
    } catch (const FileError& e) {
      if (e.code() != Errc(std::errc::file_exists) || attempt == kTemporaryNameTries) throw;
    }
  }
}

[[noreturn]] void TooLarge(const fs::path& file, std::uint64_t max_size) {
  throw FileError(file,
                  "is larger than the " + std::to_string(max_size) +
                      " bytes its format can hold, so it was not read",
                  Errc(std::errc::file_too_large));
}

// Reads to the end into `data`, which is sized as the file was measured; a file that grows
// meanwhile (or measures 0, as the files of /proc do) is read on, up to `max_size`.
void ReadRest(File& in, const fs::path& file, std::string& data, std::uint64_t max_size) {
  std::size_t got = 0;
  for (;;) {
    if (got == data.size()) {
      if (got > max_size) TooLarge(file, max_size);
      data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_size + 1, got + 4096)));
    }
    const std::size_t n = in.Read(data.data() + got, data.size() - got);
    if (n == 0) break;
    got += n;
  }
  if (got > max_size) TooLarge(file, max_size);
  data.resize(got);
}

std::unique_ptr<File> OpenRegularFile(FileSystem& fsys, const fs::path& file, FileInfo& info) {
  std::unique_ptr<File> in = fsys.Open(file, OpenOptions{});
  info = in->Info();
  if (info.kind != FileKind::kRegular) throw FileError(file, "is not a regular file");
  return in;
}

fs::path FolderOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Removes a temporary file; a failure leaves it for the next save of the file to remove.
void RemoveTemporary(FileSystem& fsys, const fs::path& temporary) {
  try {
    fsys.Remove(temporary);
  } catch (const FileError&) {
  }
}

}  // namespace

StagedFile::StagedFile(fs::path file, std::string_view data, FileAccess access, bool synced,
                       fs::path no_links_below)
    : file_(std::move(file)), synced_(synced), no_links_below_(std::move(no_links_below)) {
  FileSystem& fsys = CurrentFileSystem();
  if (no_links_below_.empty()) {
    target_ = ResolveLinks(fsys, file_);
  } else {
    RefuseLinksBelow(no_links_below_, file_);
    target_ = file_;
  }
  const FileInfo old = fsys.Info(target_);
  if (old.Exists()) {
    if (old.kind != FileKind::kRegular) throw FileError(file_, "is not a regular file");
    // The super-user may write anything; a file without any write permission is still one its
    // owner marked as not to be changed.
    if ((old.mode & 0222) == 0 || !fsys.MayWrite(target_)) {
      throw FileError(file_, "is read-only, so it was not written",
                      Errc(std::errc::permission_denied));
    }
  }
  const fs::path dir = FolderOf(target_);
  const std::string prefix = "." + target_.filename().string() + std::string(kTemporaryFileMarker);
  RemoveLeftovers(fsys, dir, prefix);

  const bool owner_only = access == FileAccess::kOwnerOnly;
  Temporary tmp;
  try {
    tmp = CreateTemporary(fsys, dir, prefix, owner_only ? 0600 : 0666, no_links_below_);
  } catch (const FileError& e) {
    // A link refused names itself.
    if (!no_links_below_.empty() && e.code() == Errc(std::errc::too_many_symbolic_link_levels))
      throw;
    throw FileError(file_, "cannot create a temporary file: " + e.detail(), e.code());
  }
  try {
    if (old.Exists()) {
      tmp.file->SetMode(owner_only ? (old.mode & 0700) : (old.mode & 0777));
      const FileInfo mine = tmp.file->Info();
      if (mine.uid != old.uid || mine.gid != old.gid) {
        try {
          tmp.file->SetOwner(old.uid, old.gid);
        } catch (const FileError&) {
          // Only the super-user may give a file away; the file becomes this user's.
        }
      }
    }
    tmp.file->Write(data);
    if (synced_) tmp.file->Sync();
    tmp.file->Close();
  } catch (...) {
    tmp.file.reset();
    RemoveTemporary(fsys, tmp.path);
    try {
      throw;
    } catch (const FileError& e) {
      throw FileError(file_, e.detail(), e.code());
    }
  }
  temporary_ = tmp.path;
}

StagedFile::~StagedFile() {
  if (temporary_.empty()) return;
  try {
    CurrentFileSystem().Remove(temporary_);
  } catch (...) {
    // A destructor cannot report; the next save of the file removes what is left.
  }
}

void StagedFile::Commit() {
  if (temporary_.empty()) throw FileError(file_, "nothing staged to replace the file with");
  PersistencePoint(PersistenceKind::kFileReplace, file_);
  FileSystem& fsys = CurrentFileSystem();
  // A link put in place since the staging would take the rename elsewhere (the destructor
  // removes the temporary).
  if (!no_links_below_.empty()) RefuseLinksBelow(no_links_below_, target_);
  const fs::path temporary = std::exchange(temporary_, fs::path());
  try {
    fsys.Rename(temporary, target_);
  } catch (const FileError& e) {
    RemoveTemporary(fsys, temporary);
    throw FileError(file_, e.detail(), e.code());
  } catch (...) {
    RemoveTemporary(fsys, temporary);
    throw;
  }
  if (!synced_) return;
  try {
    fsys.SyncDirectory(FolderOf(target_));
  } catch (const FileError&) {
    // The file has been replaced; only the durability of the rename is in doubt, and reporting
    // a failed save now would be wrong.
  }
}

void WriteFileAtomically(const fs::path& file, std::string_view data, FileAccess access,
                         const fs::path& no_links_below) {
  StagedFile(file, data, access, true, no_links_below).Commit();
}

void WriteFileWithoutSync(const fs::path& file, std::string_view data,
                          const fs::path& no_links_below) {
  StagedFile(file, data, FileAccess::kNormal, false, no_links_below).Commit();
}

bool LinkFile(const fs::path& file, const fs::path& to) {
  FileSystem& fsys = CurrentFileSystem();
  try {
    if (fsys.LinkInfo(file).kind != FileKind::kRegular) return false;
    PersistencePoint(PersistenceKind::kFileReplace, to);
    fsys.HardLink(file, to);
    return true;
  } catch (const FileError&) {
    return false;
  }
}

bool RemoveFile(const fs::path& file, const fs::path& no_links_below) {
  if (!no_links_below.empty() && file.has_parent_path() &&
      file.parent_path().lexically_normal() != no_links_below.lexically_normal()) {
    RefuseLinksBelow(no_links_below, file.parent_path());
  }
  PersistencePoint(PersistenceKind::kFileRemove, file);
  return CurrentFileSystem().Remove(file);
}

std::string ReadWholeFile(const fs::path& file, std::uint64_t max_size) {
  FileSystem& fsys = CurrentFileSystem();
  FileInfo info;
  std::unique_ptr<File> in = OpenRegularFile(fsys, file, info);
  if (info.size > max_size) TooLarge(file, max_size);
  // One byte more than the file holds, so that finding its end (or that it grew) does not move
  // the whole content to a larger buffer.
  std::string data(static_cast<std::size_t>(std::min(info.size, max_size) + 1), '\0');
  ReadRest(*in, file, data, max_size);
  return data;
}

std::optional<std::string> ReadFileIfPresent(const fs::path& file, std::uint64_t max_size) {
  try {
    return ReadWholeFile(file, max_size);
  } catch (const FileError& e) {
    if (e.code() == Errc(std::errc::no_such_file_or_directory) ||
        e.code() == Errc(std::errc::not_a_directory))
      return std::nullopt;
    throw;
  }
}

std::string ReadFileStart(const fs::path& file, std::size_t n) {
  FileSystem& fsys = CurrentFileSystem();
  FileInfo info;
  std::unique_ptr<File> in = OpenRegularFile(fsys, file, info);
  std::string data(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    const std::size_t read = in->Read(data.data() + got, n - got);
    if (read == 0) break;
    got += read;
  }
  data.resize(got);
  return data;
}

void CreateDirectories(const fs::path& dir, const fs::path& no_links_below) {
  FileSystem& fsys = CurrentFileSystem();
  if (!no_links_below.empty() && dir.lexically_normal() != no_links_below.lexically_normal()) {
    RefuseLinksBelow(no_links_below, dir);
  }
  // The folders that are missing, the deepest first.
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    const FileInfo info = fsys.Info(p);
    if (info.kind == FileKind::kDirectory) break;
    if (info.Exists()) {
      throw FileError(p, "cannot create the folder: a file of that name is there",
                      Errc(std::errc::file_exists));
    }
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) fsys.CreateDirectory(*it);
}

bool RemoveTree(const fs::path& path) {
  FileSystem& fsys = CurrentFileSystem();
  if (!fsys.LinkInfo(path).Exists()) return false;
  // A stack of its own: a folder may nest deeper than the call stack could follow.
  struct Entry {
    fs::path path;
    bool listed = false;
  };
  std::vector<Entry> pending{{path}};
  while (!pending.empty()) {
    if (!pending.back().listed && fsys.LinkInfo(pending.back().path).kind == FileKind::kDirectory) {
      pending.back().listed = true;
      const fs::path dir = pending.back().path;
      for (const DirEntry& entry : fsys.List(dir)) pending.push_back({dir / entry.name});
      continue;
    }
    fsys.Remove(pending.back().path);
    pending.pop_back();
  }
  return true;
}

bool PathExists(const fs::path& path) {
  return CurrentFileSystem().Info(path).Exists();
}

}  // namespace dvel
