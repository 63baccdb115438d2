#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "device/link/HandheldDatabase.h"
#include "device/link/HandheldNames.h"
#include "device/link/HandheldProperties.h"
#include "platform/Error.h"
#include "user/Scramble.h"

namespace dvel {

// The handheld application could not do what it was asked (no settings record, a broken
// database or update file, ...). Nothing has been changed on the handheld then.
class HandheldAgentError : public Error {
 public:
  explicit HandheldAgentError(const std::string& message) : Error(ErrorKind::kFile, message) {}
};

struct HandheldSetup {
  std::u16string program_prefix;  // e.g. u"\\Storage Card"; empty: the root of the store
  std::u16string data_prefix;
  std::optional<std::string> password;  // Windows-1252; sets PasswordEnabled 1
  ScrambleKey key = kDefaultScrambleKey;
};

// Makes a simulated handheld in `folder` on which the application has been installed and run:
// the settings record, the two programs (placeholder files; nothing from the handheld is ever
// executed) and an empty database. An existing database is kept. Throws Error (refused) for
// prefixes or a password the record cannot hold, FileError when a file cannot be written; a
// folder it made is then removed again.
void InitSimulatedHandheld(const std::filesystem::path& folder, const HandheldSetup& setup);

// The handheld side of the device operations, working on the files of a simulated handheld:
// the sync agent VELSync.exe and the application vel.exe. The folders come from the handheld's
// own settings record, as on a real handheld.
class HandheldAgent {
 public:
  explicit HandheldAgent(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // VELSync.exe "prep": writes sync.vel, one record line per record, under a temporary name
  // renamed when complete, after removing any earlier one.
  void Prep();

  // VELSync.exe "update": applies sync.upd in order (2 replaces a record's text, template and
  // title; 4 deletes it; 6 adds a record under a new id), marks every record it listed, and
  // every record the last sync.vel listed and not edited since, as synced and unchanged, then
  // deletes sync.upd and sync.vel. A damaged sync.upd changes nothing and is left in place
  // (HandheldAgentError). Returns the number of update lines applied.
  // An update file is applied once: the database records which one it applied, together with
  // the changes, so a sync.upd still there after that (its removal failed, or the agent died
  // before it) is only removed. The update is not done until sync.upd is gone: a failed removal
  // is a HandheldAgentError.
  int Update();

  // vel.exe: "close" ends the application, no or any other command line starts it.
  void RunApplication(const std::optional<std::u16string>& command_line);

  HandheldProperties ReadProperties() const;
  // A file of the handheld data folder, e.g. "VELDatabase.CDB".
  std::filesystem::path DataFile(std::u16string_view name) const;
  // The two programs in the program folder the settings name; nullopt for other names.
  std::optional<std::filesystem::path> ProgramFile(std::u16string_view name) const;

  HandheldDatabase LoadDatabase() const;
  void SaveDatabase(const HandheldDatabase& db) const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace dvel
