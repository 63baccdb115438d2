#include "device/handheld/HandheldAgent.h"

#include <algorithm>
#include <map>
#include <vector>

#include "device/handheld/SimulatorState.h"
#include "device/link/HandheldPath.h"
#include "device/link/RapiTransport.h"
#include "device/link/SyncFile.h"
#include "device/link/SyncRules.h"
#include "platform/AtomicFile.h"
#include "platform/LinkFreePath.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

// A handheld path as a path below `root`, letter case as written: throws LinkRefused when it
// passes through a symbolic link there, so that a path the handheld refuses for that reason says
// so. Any other reason to refuse it is left to the caller.
void RefuseLinksOnHandheldPath(const fs::path& root, std::u16string_view path) {
  try {
    fs::path lexical = root;
    std::size_t pos = 0;
    while (pos < path.size()) {
      const std::size_t end = std::min(path.find(u'\\', pos), path.size());
      if (end > pos) lexical /= WideToUtf8(path.substr(pos, end - pos));
      pos = end + 1;
    }
    if (lexical != root) RefuseLinksBelow(root, lexical);
  } catch (const FileError& e) {
    if (e.code() == std::make_error_code(std::errc::too_many_symbolic_link_levels)) throw;
  } catch (const std::exception&) {
    // Not a path of the handheld at all.
  }
}

fs::path MapOrThrow(const fs::path& root, const std::u16string& path) {
  const std::optional<fs::path> mapped = MapHandheldPath(root, path);
  if (!mapped) {
    RefuseLinksOnHandheldPath(root, path);  // a link on the way says so
    throw HandheldAgentError("the handheld path " + WideToDisplayUtf8(path) +
                             " does not lie inside the handheld");
  }
  return *mapped;
}

// The records a sync.vel listed, by id, or none when it is missing or unreadable (the update
// then marks only what it changes itself).
std::map<int, HandheldRecordLine> ListedRecords(const fs::path& sync_vel) {
  std::map<int, HandheldRecordLine> listed;
  try {
    if (!PathExists(sync_vel)) return listed;
    SyncFileReader in = SyncFileReader::Open(sync_vel, kMaxHandheldSyncFileSize);
    std::string text;
    while (ReadSyncRecord(in, text)) {
      std::optional<HandheldRecordLine> line = SplitHandheldRecordLine(text);
      // What the desktop skips must not pass for exchanged.
      if (line && !DesktopIgnoresRecord(*line)) {
        listed[line->id] = std::move(*line);
      }
    }
  } catch (const FileError&) {
    listed.clear();
  }
  return listed;
}

// An update file's content and when it was written: a file left in place after it was applied
// has the same, a new file from the desktop differs even when its lines are the same.
std::string UpdateIdentity(std::string_view bytes, const FileInfo& info) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return std::to_string(hash) + " " + std::to_string(bytes.size()) + " " +
         std::to_string(info.modified_ns);
}

}  // namespace

void InitSimulatedHandheld(const fs::path& folder, const HandheldSetup& setup) {
  HandheldProperties props;
  props.SetProgramPrefix(setup.program_prefix);
  props.SetDataPrefix(setup.data_prefix);
  if (setup.password) {
    std::string scrambled = *setup.password;
    if (scrambled.find('\0') != std::string::npos || !ScrambleText(scrambled, setup.key)) {
      throw Error(ErrorKind::kRefused, "this password cannot be scrambled without loss");
    }
    std::u16string units;
    for (const char c : scrambled) units.push_back(static_cast<unsigned char>(c));
    props.SetHandheldPassword(units);
    props.SetPasswordEnabled(1);
  }
  // Every path the desktop builds from the prefixes must fit a handheld path.
  const std::u16string program_folder = setup.program_prefix + std::u16string(kProgramFolderSuffix);
  const std::u16string data_folder = setup.data_prefix + std::u16string(kDataFolderSuffix) + u"\\";
  for (const std::u16string& path :
       {program_folder + std::u16string(kSyncProgram), data_folder + std::u16string(kDatabaseFile),
        data_folder + u"VELDatabase.cdb.backup"}) {
    if (path.size() <= kMaxHandheldPath && !MapHandheldPath(folder, path) && PathExists(folder)) {
      RefuseLinksOnHandheldPath(folder, path);
    }
    if (path.size() > kMaxHandheldPath || !MapHandheldPath(folder, path)) {
      throw Error(ErrorKind::kRefused, "the prefix gives the handheld path " +
                                           WideToDisplayUtf8(path) +
                                           ", which the handheld cannot use");
    }
  }
  // A handheld that cannot be made leaves no folder behind.
  const bool made = !PathExists(folder);
  try {
    // Nothing is written through a symbolic link in the handheld's folder: on an existing
    // handheld one could lead a file out of it.
    CreateDirectories(folder);
    CreateDirectories(folder / "Windows", folder);
    const fs::path bin = MapOrThrow(folder, program_folder + u"x").parent_path();
    const fs::path data = MapOrThrow(folder, data_folder + u"x").parent_path();
    CreateDirectories(bin, folder);
    CreateDirectories(data, folder);
    WriteFileAtomically(folder / "Windows" / "VELProperties.ini", props.Bytes(),
                        FileAccess::kNormal, folder);
    for (const std::u16string_view program : {kVelProgram, kSyncProgram}) {
      WriteFileAtomically(bin / WideToUtf8(program), "simulated handheld program\n",
                          FileAccess::kNormal, folder);
    }
    const fs::path db = data / WideToUtf8(kDatabaseFile);
    RefuseLinksBelow(folder, db);
    if (!PathExists(db)) HandheldDatabase().Save(db, folder);
  } catch (const FileError&) {
    if (made) {
      try {
        RemoveTree(folder);
      } catch (const FileError&) {
        // What is left shows where the disk refused.
      }
    }
    throw;
  }
}

HandheldProperties HandheldAgent::ReadProperties() const {
  const fs::path file = MapOrThrow(folder_, std::u16string(kPropertiesPath));
  try {
    return HandheldProperties::FromBytes(ReadFileStart(file, HandheldProperties::kSize));
  } catch (const FileError& e) {
    throw HandheldAgentError(std::string("the handheld has no settings record: ") + e.what());
  }
}

fs::path HandheldAgent::DataFile(std::u16string_view name) const {
  return MapOrThrow(folder_, ReadProperties().DataPrefix() + std::u16string(kDataFolderSuffix) +
                                 u"\\" + std::u16string(name));
}

std::optional<fs::path> HandheldAgent::ProgramFile(std::u16string_view name) const {
  for (const std::u16string_view program : {kVelProgram, kSyncProgram}) {
    if (name != program) continue;
    std::optional<fs::path> file = MapHandheldPath(
        folder_, ReadProperties().ProgramPrefix() + std::u16string(kProgramFolderSuffix) +
                     std::u16string(program));
    try {
      if (file && CurrentFileSystem().Info(*file).kind == FileKind::kRegular) return file;
    } catch (const FileError&) {
      // A program the handheld cannot look at cannot start either.
    }
  }
  return std::nullopt;
}

HandheldDatabase HandheldAgent::LoadDatabase() const {
  try {
    return HandheldDatabase::Load(DataFile(kDatabaseFile));
  } catch (const FileError& e) {
    throw HandheldAgentError(std::string("cannot read the handheld database: ") + e.what());
  }
}

void HandheldAgent::SaveDatabase(const HandheldDatabase& db) const {
  db.Save(DataFile(kDatabaseFile), folder_);
}

void HandheldAgent::Prep() {
  const HandheldDatabase db = LoadDatabase();
  const fs::path sync_vel = DataFile(kSyncFile);
  // An earlier sync.vel must never pass for this run's.
  try {
    RemoveFile(sync_vel, folder_);
  } catch (const FileError& e) {
    throw FileError(sync_vel, "cannot remove the earlier sync file: " + e.detail(), e.code());
  }
  std::string bytes;
  for (const auto& [id, r] : db.records()) {
    WriteSyncRecord(bytes, JoinHandheldRecordLine(
                               {id, r.template_section, r.title, r.synced, r.changed, r.text}));
  }
  // Read by the desktop right after, and written anew by every prep: whole, but not flushed.
  WriteFileWithoutSync(sync_vel, bytes, folder_);
}

int HandheldAgent::Update() {
  HandheldDatabase db = LoadDatabase();
  const fs::path sync_vel = DataFile(kSyncFile);
  const fs::path sync_upd = DataFile(kUpdateFile);
  std::map<int, HandheldRecordLine> exchanged = ListedRecords(sync_vel);

  std::optional<SyncFileReader> update;
  std::string identity;
  try {
    const FileInfo info = CurrentFileSystem().Info(sync_upd);
    update = SyncFileReader::OpenIfPresent(sync_upd);
    if (update) identity = UpdateIdentity(update->bytes(), info);
  } catch (const FileError& e) {
    throw HandheldAgentError(e.what());
  }
  // Applied before, but still there: the removal failed, or the agent died before it.
  const bool applied_before = update && db.applied_update() == identity;

  // Read every line before changing anything: a damaged file changes nothing.
  std::vector<UpdateLine> lines;
  if (update && !applied_before) {
    try {
      SyncFileReader& in = *update;
      std::string text;
      while (ReadSyncRecord(in, text)) {
        std::optional<UpdateLine> line = ParseUpdateLine(text);
        if (!line) {
          throw HandheldAgentError(sync_upd.string() + ": not an update line at offset " +
                                   std::to_string(in.offset()));
        }
        if (line->action != SyncAction::kDeleteFromPocketPC) {
          try {
            HandheldDatabase::CheckRecordFields(
                {line->id, line->template_section, line->title, line->text, true, false});
          } catch (const HandheldRecordError& e) {
            throw HandheldAgentError(sync_upd.string() + ": update line before offset " +
                                     std::to_string(in.offset()) + ": " + e.what());
          }
        }
        lines.push_back(std::move(*line));
      }
    } catch (const FileError& e) {
      throw HandheldAgentError(e.what());
    }
  }

  if (!applied_before) {
    for (const UpdateLine& line : lines) {
      HandheldRecord record{0, line.template_section, line.title, line.text, true, false};
      switch (line.action) {
        case SyncAction::kUpdatePocketPC:
          if (HandheldRecord* r = db.Find(line.id)) {
            record.id = line.id;
            *r = record;
          }
          break;
        case SyncAction::kDeleteFromPocketPC:
          db.Remove(line.id);
          exchanged.erase(line.id);
          break;
        case SyncAction::kAddToPocketPC:
          db.Add(record);
          break;
        default:
          break;
      }
    }
    // A record edited after the desktop read it keeps its change for the next run.
    for (const auto& [id, line] : exchanged) {
      HandheldRecord* r = db.Find(id);
      if (r && r->template_section == line.template_section && r->title == line.title &&
          r->text == line.text) {
        r->synced = true;
        r->changed = false;
      }
    }
    // The mark goes into the same atomic save as the changes: either both are there or neither.
    if (update) db.set_applied_update(identity);
    SaveDatabase(db);
  }
  try {
    RemoveFile(sync_upd, folder_);
  } catch (const FileError& e) {
    throw HandheldAgentError("the update was applied, but the update file cannot be removed: " +
                             std::string(e.what()));
  }
  try {
    RemoveFile(sync_vel, folder_);
  } catch (const FileError&) {
    // The next prep removes it before it writes its own.
  }
  return static_cast<int>(lines.size());
}

void HandheldAgent::RunApplication(const std::optional<std::u16string>& command_line) {
  SetAppRunning(folder_, !(command_line && *command_line == u"close"));
}

}  // namespace dvel
