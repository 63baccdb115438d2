#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/LockFile.h"
#include "platform/RegistryStore.h"
#include "storage/TrsBinData.h"
#include "storage/TrsRegData.h"
#include "storage/TrsStorage.h"
#include "user/AppSettings.h"
#include "user/DataDirectoryLock.h"
#include "user/Password.h"
#include "user/Scramble.h"
#include "user/StartupPaths.h"
#include "user/UserInterface.h"

namespace dvel {

// The key of the installation settings, as the program names it (runs of backslashes are one
// separator).
inline constexpr const char* kVelRegistryPath = "Software\\\\Quorvane\\\\VEL";
inline constexpr const char* kDefaultInitialPassword = "Wisp";

// The installation settings read from the registry at start.
struct InstallationSettings {
  std::u16string Directory;  // "" when the value is missing
  ScrambleKey ScrambleKeyBytes = kDefaultScrambleKey;
  std::string InitialPassword = kDefaultInitialPassword;  // Windows-1252
};

// A registry value that holds something the program cannot use.
class InstallationSettingsError : public Error {
 public:
  explicit InstallationSettingsError(const std::string& message)
      : Error(ErrorKind::kFile, message) {}
};

// Reads `Directory`, `ScrambleKey` (8 Windows-1252 characters) and `InitialPassword` (at most
// 31, and scrambling whole with the key) from an active registry storage. Throws
// InstallationSettingsError for a value that is there but unusable.
InstallationSettings ReadInstallationSettings(TrsStorage& registry);

// The same through a registry storage of its own on `store` (for tools that need the key).
// Throws also RegistryFileError for a registry file that cannot be parsed.
InstallationSettings ReadInstallationSettings(RegistryStore& store);

// `Directory` as it is stored, trimmed, also when it holds characters Windows-1252 lacks; "" when
// missing.
std::u16string StoredDirectoryValue(RegistryStore& store);

// The data directory the registry store names, as the program's start finds it: `Directory`,
// else DefaultDataDirectory(); absolute. Makes nothing. Throws RegistryFileError or FileError for
// a registry that cannot be read, EncodingError for a value that is no folder name.
std::filesystem::path NamedDataDirectory(RegistryStore& store);

struct AppCoreOptions {
  // The registry store's folder; empty: RegistryStore::DefaultFolder().
  std::filesystem::path registry_folder;
  // Replaces the registry's `Directory` for this run (velctl --data-dir). A folder that does
  // not exist yet is made like a new data directory.
  std::optional<std::filesystem::path> data_directory_override;
  // The data directory when the registry names none; empty: DefaultDataDirectory().
  std::filesystem::path default_data_directory;
  // Makes a new data directory; by default SeedNewDataDirectory. The program passes a function
  // that also copies the sample templates into Pages/.
  std::function<void(const std::filesystem::path&)> seed_data_directory;

  // The program this run is, as the data directory's lock names it to others ("dvel",
  // "velctl page set"; user/DataDirectoryLock.h).
  std::string program = kDesktopProgramName;
  // Whether the run holds the data directory's lock from its start to its end: every run that
  // writes there. A run that only reads takes it only when it makes a new data directory.
  bool lock_data_directory = true;
  // When another program holds the lock, the user is told in a message box, unless this is
  // given: it gets the text (LockRefusalText) to tell it its own way.
  std::function<void(const std::string&)> report_lock_refusal;
};

// The state the program's start gives to the main window, and the operations on it that
// belong to the start-up, the settings record and the password. Owned by the main window (or
// by a tool); the whole start-up runs without a window.
class AppCore {
  // First: the back-ends below refer to the registry store.
  AppCoreOptions options_;
  std::unique_ptr<RegistryStore> registry_store_;
  // Before the storages: the database's final save is done before the lock goes.
  LockFile lock_;

 public:
  AppCore(UserInterface& ui, Clock& clock, AppCoreOptions options = {});
  ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  // The start-up: reads the installation settings from the registry, makes the data directory
  // the current directory (creating the default one when the registry names none), loads the
  // page database and then the settings record (a new one is saved at once). False: the start
  // failed, the user was told why, and the program must end; a database that could not be read
  // is never written. A start that holds the data directory's lock removes the pages older than
  // the registry value `TrashDays` from the trash.
  bool Start();
  bool Started() const { return started_; }
  // The start stopped because another program holds the data directory's lock.
  bool LockRefused() const { return lockRefused_; }

  // Takes the data directory's lock after the start, for a run that only read so far and is
  // about to write. False: another program holds it, and the user was told so.
  bool TakeLock();

  UserInterface& ui;
  Clock& clock;

  RegistryStore& RegistryFiles() { return *registry_store_; }

  // Back-ends first: a storage is closed (and saves) before its back-end goes away.
  TrsBinData datafile;
  TrsStorage database;
  TrsRegData RegData;
  TrsStorage Registry;

  ::dvel::AppSettings AppSettings;
  std::string PlainPassword;  // Windows-1252
  ScrambleKey ScrambleKeyBytes = kDefaultScrambleKey;
  std::string InitialPassword = kDefaultInitialPassword;
  std::filesystem::path DataDirectory;
  bool SettingsNew = false;  // the settings record was made new at this start

  std::filesystem::path SettingsFile() const { return DataDirectory / "Settings.cfg"; }
  std::filesystem::path DatabaseFile() const { return DatabaseFileIn(DataDirectory); }

  // The four colours by index (0 BackgroundColor, 1 FieldColor, 2 BorderColor, 3 TextColor).
  // SetSettingColor saves the record at once and throws as SaveSettings when that failed (the
  // colour stays set in memory). Both throw std::out_of_range for another index.
  std::uint32_t GetSettingColor(int index) const;
  void SetSettingColor(int index, std::uint32_t color);

  // Writes the record; throws Error (a file kind) when the file could not be written. A
  // Settings.cfg that was there but could not be read at start is never written over.
  void SaveSettings();

  // The password check before a guarded command.
  bool AskPassword();
  // The password check whether or not the protection is on (before the protection or the
  // password is changed).
  bool ConfirmPassword();
  // Switches the protection on or off and saves the record. Throws as SaveSettings when the
  // record could not be saved; the protection then stays as it was.
  void SetPasswordRequired(bool on);
  // The password change of TSetPasswordForm.
  PasswordChangeResult ChangePassword(std::u16string_view old_password,
                                      std::u16string_view new_password,
                                      std::u16string_view new_password_again);

 private:
  bool Fail(const std::string& text);
  bool ReadRegistry(InstallationSettings& out);
  std::u16string WideDirectory();
  bool ResolveDataDirectory(const InstallationSettings& installation);
  bool Lock(const std::filesystem::path& dir);
  bool LoadDatabase();
  void LoadSettingsRecord();
  // Removes the pages older than `TrashDays` from the trash (PageTrash.h) and saves.
  void PurgeOldTrash();

  bool started_ = false;
  bool lockRefused_ = false;
  // Settings.cfg was there at start but could not be read: the record in memory holds defaults.
  bool settingsUnreadable_ = false;
};

}  // namespace dvel
