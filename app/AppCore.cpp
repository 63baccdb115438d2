#include "app/AppCore.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "pages/PageTrash.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "storage/TrsException.h"
#include "storage/rsUtils.h"
#include "user/DataDirectoryLock.h"
#include "user/DisplayText.h"
#include "user/StartupPaths.h"
#include "user/TrashDays.h"

namespace dvel {
namespace {

constexpr const char* kCaption = "Desktop VEL";

std::string PathText(const std::filesystem::path& path) {
  return DisplayText(path.string());
}

std::string KeptText(const std::filesystem::path& file) {
  return "\"" + PathText(file) + "\" could not be read at start; it is kept as it is.";
}

}  // namespace

InstallationSettings ReadInstallationSettings(TrsStorage& registry) {
  InstallationSettings out;
  try {
    out.Directory = registry.ReadString(u"Directory", u"");
    if (registry.KeyExist(u"ScrambleKey")) {
      const std::u16string key = registry.ReadString(u"ScrambleKey", u"");
      if (key.size() != 8 || !IsNarrowable(key)) {
        throw InstallationSettingsError(
            "The registry value ScrambleKey must hold 8 characters of the Windows-1252 set.");
      }
      const std::string bytes = WideToNarrow(key);
      std::copy(bytes.begin(), bytes.end(), out.ScrambleKeyBytes.begin());
    }
    if (registry.KeyExist(u"InitialPassword")) {
      const std::u16string pw = registry.ReadString(u"InitialPassword", u"");
      if (pw.size() > kMaxPasswordLength || !IsNarrowable(pw)) {
        throw InstallationSettingsError(
            "The registry value InitialPassword must hold at most 31 characters of the "
            "Windows-1252 set.");
      }
      out.InitialPassword = WideToNarrow(pw);
    }
  } catch (const TrsException& e) {
    throw InstallationSettingsError(std::string("A registry value cannot be read: ") + e.what());
  }
  std::string scrambled = out.InitialPassword;
  if (!ScrambleText(scrambled, out.ScrambleKeyBytes)) {
    throw InstallationSettingsError(
        "The registry value InitialPassword cannot be stored with this ScrambleKey.");
  }
  return out;
}

InstallationSettings ReadInstallationSettings(RegistryStore& store) {
  TrsRegData data(store);
  data.SetRootPath(kVelRegistryPath);
  TrsStorage registry;
  registry.SetOptions({});  // reading only: nothing to write back
  registry.SetStorageData(&data);
  registry.SetActive(true);
  InstallationSettings out = ReadInstallationSettings(registry);
  registry.SetActive(false);
  return out;
}

// The narrow form leaves out a string it cannot hold in Windows-1252, but a folder name on this
// system may use any character: such a `Directory` is read as it is, trimmed the same way.
std::u16string StoredDirectoryValue(RegistryStore& store) {
  std::optional<RegistryKey> key =
      store.OpenKey(RegRoot::kLocalMachine, NarrowToWide(kVelRegistryPath));
  if (!key) return {};
  std::optional<RegValue> value = key->QueryValue(u"Directory");
  if (!value || (value->type != kRegSz && value->type != kRegExpandSz)) return {};
  std::u16string text;
  for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
    const auto c = static_cast<char16_t>(static_cast<unsigned char>(value->data[i]) |
                                         static_cast<unsigned char>(value->data[i + 1]) << 8);
    if (c == u'\0') break;
    text.push_back(c);
  }
  const auto blank = [](char16_t c) { return c <= u' '; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  return std::u16string(first, text.end());
}

std::filesystem::path NamedDataDirectory(RegistryStore& store) {
  TrsRegData data(store);
  data.SetRootPath(kVelRegistryPath);
  TrsStorage registry;
  registry.SetOptions({});  // reading only: nothing to write back
  registry.SetStorageData(&data);
  registry.SetActive(true);
  std::u16string directory = registry.ReadString(u"Directory", u"");
  registry.SetActive(false);
  if (directory.empty()) directory = StoredDirectoryValue(store);
  if (directory.empty()) return std::filesystem::absolute(DefaultDataDirectory());
  return std::filesystem::absolute(WideToUtf8(CutDataDirectory(directory)));
}

AppCore::AppCore(UserInterface& ui_, Clock& clock_, AppCoreOptions options)
    : options_(std::move(options)),
      registry_store_(std::make_unique<RegistryStore>(options_.registry_folder.empty()
                                                          ? RegistryStore::DefaultFolder()
                                                          : options_.registry_folder)),
      ui(ui_),
      clock(clock_),
      RegData(*registry_store_) {
  datafile.SetFileName(kDatabaseFileName);
  database.SetOptions({soSaveOnClose, soSaveEmptySection});
  database.SetStorageData(&datafile);
  RegData.SetRootPath(kVelRegistryPath);
  RegData.SetRootKey(rkLocalMachine);
  Registry.SetOptions({soSaveOnClose});
  Registry.SetStorageData(&RegData);
}

AppCore::~AppCore() = default;

bool AppCore::Fail(const std::string& text) {
  ui.ShowMessage({text, kCaption, MsgIcon::kError, kMsgOk, kMsgOk});
  return false;
}

bool AppCore::Start() {
  InstallationSettings installation;
  if (!ReadRegistry(installation)) return false;
  ScrambleKeyBytes = installation.ScrambleKeyBytes;
  InitialPassword = installation.InitialPassword;
  if (!ResolveDataDirectory(installation)) return false;
  if (!LoadDatabase()) return false;
  LoadSettingsRecord();
  started_ = true;
  if (lock_.Held()) PurgeOldTrash();
  return true;
}

// Only a start that holds the lock writes the database: the pages leave the trash at the first
// such start after their days are over.
void AppCore::PurgeOldTrash() {
  try {
    if (PurgeTrash(database, clock.Now(), ReadTrashDays(*registry_store_)) > 0) database.Save();
  } catch (const std::exception&) {
    // Left in the tree: the next save of the database takes the purge with it.
  }
}

bool AppCore::ReadRegistry(InstallationSettings& out) {
  try {
    Registry.SetActive(true);
    out = ReadInstallationSettings(Registry);
  } catch (const std::exception& e) {
    // Nothing of a registry that could not be read is written back.
    Registry.SetOptions({});
    Registry.SetActive(false);
    return Fail(DisplayText(e.what()));
  }
  try {
    Registry.SetActive(false);  // saves (makes the key when it was missing) only what changed
  } catch (const std::exception&) {
    // The write-back changes nothing the program needs; a registry it cannot write is fine.
  }
  if (out.Directory.empty()) out.Directory = WideDirectory();
  return true;
}

std::u16string AppCore::WideDirectory() {
  return StoredDirectoryValue(*registry_store_);
}

bool AppCore::ResolveDataDirectory(const InstallationSettings& installation) {
  std::error_code ec;
  std::filesystem::path dir;
  bool may_create = true;
  if (options_.data_directory_override) {
    dir = *options_.data_directory_override;
  } else if (!installation.Directory.empty()) {
    try {
      dir = std::filesystem::path(WideToUtf8(CutDataDirectory(installation.Directory)));
    } catch (const EncodingError&) {
      return Fail("The registry value Directory holds text that is no folder name.");
    }
    may_create = false;  // a named folder that is missing is not ours to make
  } else {
    dir = options_.default_data_directory.empty() ? DefaultDataDirectory()
                                                  : options_.default_data_directory;
  }
  dir = std::filesystem::absolute(dir, ec);
  if (ec) return Fail("The data directory cannot be found: " + DisplayText(ec.message()));

  FileKind kind = FileKind::kMissing;
  try {
    kind = CurrentFileSystem().Info(dir).kind;
  } catch (const FileError& e) {
    return Fail("The data directory \"" + PathText(dir) +
                "\" cannot be opened: " + DisplayText(e.detail()));
  }
  if (kind != FileKind::kDirectory) {
    if (!may_create) {
      return Fail("The data directory \"" + PathText(dir) +
                  "\" named by the registry value Directory does not exist.");
    }
    // The folder first, for its lock: whoever makes the rest holds it.
    try {
      CreateDirectories(dir);
    } catch (const FileError& e) {
      return Fail("The data directory \"" + PathText(dir) +
                  "\" cannot be made: " + DisplayText(e.what()));
    }
    if (!Lock(dir)) return false;
    try {
      if (options_.seed_data_directory) {
        options_.seed_data_directory(dir);
      } else {
        SeedNewDataDirectory(dir);
      }
    } catch (const std::exception& e) {
      return Fail("The data directory \"" + PathText(dir) +
                  "\" cannot be made: " + DisplayText(e.what()));
    }
  } else if (options_.lock_data_directory && !Lock(dir)) {
    return false;
  }
  std::filesystem::current_path(dir, ec);
  if (ec) {
    return Fail("The data directory \"" + PathText(dir) +
                "\" cannot be opened: " + DisplayText(ec.message()));
  }
  DataDirectory = dir;
  return true;
}

bool AppCore::Lock(const std::filesystem::path& dir) {
  if (lock_.Held()) return true;
  std::optional<LockHolder> holder;
  try {
    holder = lock_.Take(LockFileIn(dir), options_.program, clock);
  } catch (const FileError& e) {
    return Fail("The data directory \"" + PathText(dir) +
                "\" cannot be locked for Desktop VEL: " + DisplayText(e.what()));
  }
  if (!holder) return true;
  lockRefused_ = true;
  std::string text = LockRefusalText(*holder);
  if (options_.report_lock_refusal) {
    options_.report_lock_refusal(text);
    return false;
  }
  text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
  ui.ShowMessage({text + ".", kCaption, MsgIcon::kWarning, kMsgOk, kMsgOk});
  return false;
}

bool AppCore::TakeLock() {
  const bool held = lock_.Held();
  if (!Lock(DataDirectory)) return false;
  if (!held && started_) PurgeOldTrash();
  return true;
}

bool AppCore::LoadDatabase() {
  const std::filesystem::path file = DatabaseFile();
  datafile.SetFilePath(file);
  try {
    database.SetActive(true);
  } catch (const std::exception& e) {
    // The storage knows its load failed and never saves over the file; the program ends here.
    return Fail("The page database \"" + PathText(file) + "\" cannot be read, so Desktop VEL " +
                "stops and leaves the file as it is.\n\n" + DisplayText(e.what()));
  }
  return true;
}

void AppCore::LoadSettingsRecord() {
  LoadedSettings loaded = LoadSettings(SettingsFile(), InitialPassword, ScrambleKeyBytes);
  AppSettings = loaded.settings;
  PlainPassword = loaded.plain_password;
  SettingsNew = loaded.is_new;
  settingsUnreadable_ = loaded.unreadable;
  // The record keeps the directory of the last start, in its 8-bit text where it has one.
  const std::string utf8 = DataDirectory.string();
  const std::u16string dir = IsWellFormedUtf8(utf8) ? Utf8ToWide(utf8) : std::u16string();
  AppSettings.SetDataDirectory(IsNarrowable(dir) ? WideToNarrow(dir) : std::string());
  // A new record lands in the data directory at once; a file that was there but could not be
  // read is not written over. When the folder takes no file, the start goes on with the record
  // in memory and the next change of a setting tries again (and says why it fails).
  if (loaded.is_new && !loaded.unreadable) {
    try {
      SaveSettings();
    } catch (const Error&) {
    }
  }
}

std::uint32_t AppCore::GetSettingColor(int index) const {
  return AppSettings.Color(index);
}

void AppCore::SetSettingColor(int index, std::uint32_t color) {
  AppSettings.SetColor(index, color);
  SaveSettings();
}

void AppCore::SaveSettings() {
  // The record holds defaults, not what the file holds: writing it would replace the user's
  // settings and password.
  if (settingsUnreadable_) throw Error(ErrorKind::kFile, KeptText(SettingsFile()));
  ::dvel::SaveSettings(AppSettings, SettingsFile());
}

bool AppCore::AskPassword() {
  return ::dvel::AskPassword(ui, AppSettings, PlainPassword);
}

bool AppCore::ConfirmPassword() {
  return ::dvel::ConfirmPassword(ui, PlainPassword);
}

void AppCore::SetPasswordRequired(bool on) {
  const bool was = AppSettings.PasswordRequired();
  AppSettings.SetPasswordRequired(on);
  try {
    SaveSettings();
  } catch (...) {
    AppSettings.SetPasswordRequired(was);
    throw;
  }
}

PasswordChangeResult AppCore::ChangePassword(std::u16string_view old_password,
                                             std::u16string_view new_password,
                                             std::u16string_view new_password_again) {
  if (settingsUnreadable_) {
    return PasswordChangeResult{
        false, MessageRequest{"The password could not be saved: " + KeptText(SettingsFile()),
                              "Set Password", MsgIcon::kError, kMsgOk, kMsgOk}};
  }
  return ::dvel::ChangePassword(AppSettings, PlainPassword, ScrambleKeyBytes, SettingsFile(),
                                old_password, new_password, new_password_again);
}

}  // namespace dvel
