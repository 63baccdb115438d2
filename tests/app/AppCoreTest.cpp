/*
 * Tests AppCore's start against a temporary directory tree, a fake clock and a fake user
 * interface. The tests cover where the data directory comes from (the default, a registry value or
 * the override) and what a first start creates. They also cover which registry values or files
 * stop a start with a single error message, that unreadable database and settings files are left
 * as they were, when the trash is purged, and how the scramble key and initial password are taken
 * from the registry.
 */
#include "app/AppCore.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <list>

#include "pages/PageTrash.h"
#include "platform/AtomicFile.h"
#include "platform/RegistryText.h"
#include "storage/rsUtils.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

// Every start changes the process's current directory; each test gets its own back.
class AppCoreTest : public ::testing::Test {
 public:
  // Both paths lie inside the test's temporary directory, so no test touches real configuration or
  // data.
  AppCoreTest() : cwd_(std::filesystem::current_path()) {
    options.registry_folder = dir.path() / "config" / "quorvane";
    options.default_data_directory = dir.path() / "share" / "dvel";
  }
  ~AppCoreTest() override { std::filesystem::current_path(cwd_); }

  // Each call opens its own store and flushes it, so an AppCore made afterwards reads the value
  // from disk.
  void SetRegistry(std::u16string_view name, std::u16string_view text) {
    RegistryStore store(options.registry_folder);
    store.CreateKey(RegRoot::kLocalMachine, u"Software\\Quorvane\\VEL")
        ->SetValue(name, kRegSz, RegStringData(text));
    store.Flush();
  }
  void SetRegistryDword(std::u16string_view name, std::uint32_t n) {
    RegistryStore store(options.registry_folder);
    std::string data(4, '\0');
    // Little-endian bytes of n: 10 becomes 0A 00 00 00.
    for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<char>(n >> (8 * i) & 0xFF);
    store.CreateKey(RegRoot::kLocalMachine, u"Software\\Quorvane\\VEL")
        ->SetValue(name, kRegDword, data);
    store.Flush();
  }
  // Makes the folder with its Data subfolder, which the tests then name as an existing data
  // directory.
  std::filesystem::path MakeDataDirectory(const std::string& name) {
    const auto path = dir.path() / name;
    std::filesystem::create_directories(path / "Data");
    return path;
  }

  TempDir dir;
  FakeUserInterface ui;
  FakeClock clock;
  AppCoreOptions options;

 private:
  std::filesystem::path cwd_;
};

TEST_F(AppCoreTest, FirstStartMakesTheDefaultDataDirectoryAndANewSettingsFile) {
  const auto data_dir = options.default_data_directory;
  {
    AppCore core(ui, clock, options);
    ASSERT_TRUE(core.Start());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(core.DataDirectory, data_dir);
    EXPECT_EQ(std::filesystem::current_path(), data_dir);
    EXPECT_TRUE(std::filesystem::is_directory(data_dir / "Data"));
    EXPECT_TRUE(std::filesystem::is_directory(data_dir / "Pages"));
    EXPECT_TRUE(core.SettingsNew);
    // No InitialPassword is in the registry here, so the core uses Wisp.
    EXPECT_EQ(core.PlainPassword, "Wisp");
    EXPECT_EQ(core.AppSettings.DataDirectory(), data_dir.string());
    EXPECT_TRUE(core.database.Active());
    EXPECT_FALSE(core.Registry.Active());
  }
  const std::string image = ReadFile(data_dir / "Settings.cfg");
  // The record is 792 bytes. Bytes 640 to 671 hold the password, scrambled with the default key.
  ASSERT_EQ(image.size(), 792u);
  AppSettings s;
  std::copy(image.begin(), image.end(), s.bytes.begin());
  EXPECT_EQ(s.Color(0), 15652797u);
  EXPECT_EQ(s.Color(1), 16777215u);
  EXPECT_EQ(s.Color(2), 12615680u);
  EXPECT_EQ(s.Color(3), 0u);
  EXPECT_EQ(s.bytes[789], 0);
  std::string stored = image.substr(640, 32);
  UnscrambleText(stored, kDefaultScrambleKey);
  EXPECT_EQ(stored, "Wisp");
  EXPECT_TRUE(std::filesystem::exists(data_dir / "Data" / "VELDatabase.dat"))
      << "the database saves when the core goes";
  EXPECT_TRUE(RegistryStore(options.registry_folder)
                  .OpenKey(RegRoot::kLocalMachine, u"Software\\Quorvane\\VEL"))
      << "the registry storage writes its key back";

  // The second start reads the record it made.
  AppCore again(ui, clock, options);
  ASSERT_TRUE(again.Start());
  EXPECT_FALSE(again.SettingsNew);
  // Setting a colour saves the file at once: LoadSettings reads 0x123456 back with no other call.
  again.SetSettingColor(2, 0x123456);
  EXPECT_EQ(LoadSettings(data_dir / "Settings.cfg", "", kDefaultScrambleKey).settings.Color(2),
            0x123456u);
}

TEST_F(AppCoreTest, DirectoryComesFromTheRegistryTrimmedAndCutTo127Characters) {
  const std::string base = (dir.path() / "d").string();
  // The base is padded with x to 130 characters and the registry value gets a trailing space. The
  // core trims the space and keeps the first 127 characters, so the expected directory is cut,
  // which is made beforehand with its Data folder.
  const std::string long_name = base + std::string(130 - base.size(), 'x');
  const std::filesystem::path cut = long_name.substr(0, 127);
  std::filesystem::create_directories(cut / "Data");
  SetRegistry(u"Directory", Utf8ToWide(long_name + " "));

  AppCore core(ui, clock, options);
  ASSERT_TRUE(core.Start());
  EXPECT_EQ(core.DataDirectory, cut);
  EXPECT_EQ(std::filesystem::current_path(), cut);
  EXPECT_TRUE(std::filesystem::exists(cut / "Settings.cfg"));
  // When the registry names a directory, the default one is never created.
  EXPECT_FALSE(std::filesystem::exists(options.default_data_directory));
}

TEST_F(AppCoreTest, ADirectoryOutsideWindows1252IsStillUsed) {
  const auto data_dir = MakeDataDirectory("\xE6\x95\xB0\xE6\x8D\xAE");  // two CJK characters
  // A leading space and a trailing tab check that whitespace other than a trailing space is
  // trimmed too.
  SetRegistry(u"Directory", u" " + Utf8ToWide(data_dir.string()) + u"\t");
  AppCore core(ui, clock, options);
  ASSERT_TRUE(core.Start());
  EXPECT_EQ(core.DataDirectory, data_dir);
  EXPECT_EQ(core.AppSettings.DataDirectory(), "") << "the record's 8-bit field cannot hold it";
}

TEST_F(AppCoreTest, TheOverrideWinsAndIsMadeWhenMissing) {
  SetRegistry(u"Directory", Utf8ToWide(MakeDataDirectory("named").string()));
  const auto override_dir = dir.path() / "override";
  options.data_directory_override = override_dir;
  std::filesystem::path seeded;
  // The hook receives the override directory, which does not exist yet, and makes its Data folder.
  // The directory named in the registry is passed over.
  options.seed_data_directory = [&](const std::filesystem::path& d) {
    seeded = d;
    std::filesystem::create_directories(d / "Data");
  };
  AppCore core(ui, clock, options);
  ASSERT_TRUE(core.Start());
  EXPECT_EQ(core.DataDirectory, override_dir);
  EXPECT_EQ(seeded, override_dir);
}

TEST_F(AppCoreTest, StartsThatStopWithAMessage) {
  const struct {
    const char* what;
    std::function<void(AppCoreTest&)> arrange;
    std::string message_part;
  } cases[] = {
      {"registry names a missing folder",
       [](AppCoreTest& t) {
         // A folder that was never created.
         t.SetRegistry(u"Directory", Utf8ToWide((t.dir.path() / "nope").string()));
       },
       "does not exist"},
      {"scramble key of 7 characters",
       [](AppCoreTest& t) { t.SetRegistry(u"ScrambleKey", u"abcdefg"); }, "ScrambleKey"},
      {"initial password of 32 characters",
       [](AppCoreTest& t) { t.SetRegistry(u"InitialPassword", std::u16string(32, u'p')); },
       "InitialPassword"},
      {"broken registry file",
       [](AppCoreTest& t) {
         std::filesystem::create_directories(t.options.registry_folder);
         WriteFileAtomically(t.options.registry_folder / "HKEY_LOCAL_MACHINE.reg", "garbage\n");
       },
       "HKEY_LOCAL_MACHINE.reg: line 1"},
  };
  // Each case gets a new registry folder and default directory, so no case sees another case's
  // values.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir fresh;
    options.registry_folder = fresh.path() / "quorvane";
    options.default_data_directory = fresh.path() / "dvel";
    c.arrange(*this);
    // A new fake interface per case, so the count of messages covers only this case.
    FakeUserInterface user;
    {
      // The core is destroyed before the checks, so whatever it does at teardown is counted too.
      AppCore core(user, clock, options);
      EXPECT_FALSE(core.Start());
    }
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_NE(user.messages[0].text.find(c.message_part), std::string::npos)
        << user.messages[0].text;
    EXPECT_EQ(user.messages[0].icon, MsgIcon::kError);
    // A start that fails creates no default data directory.
    EXPECT_FALSE(std::filesystem::exists(options.default_data_directory));
  }
}

TEST_F(AppCoreTest, AnUnreadableDatabaseStopsTheStartAndIsKeptAsItWas) {
  const auto data_dir = MakeDataDirectory("data");
  SetRegistry(u"Directory", Utf8ToWide(data_dir.string()));
  const auto file = data_dir / "Data" / "VELDatabase.dat";
  const std::string broken = "RS02\xff\xff\xff\x7f not a database";
  // Contents the database cannot read.
  WriteFileAtomically(file, broken);
  {
    AppCore core(ui, clock, options);
    EXPECT_FALSE(core.Start());
  }
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find(file.string()), std::string::npos) << ui.messages[0].text;
  // The failed start leaves the file exactly as written.
  EXPECT_EQ(ReadFile(file), broken);
  EXPECT_FALSE(std::filesystem::exists(data_dir / "Settings.cfg")) << "the start went no further";
}

TEST_F(AppCoreTest, ASettingsFileThatCannotBeReadIsNeverWrittenOver) {
  const auto data_dir = MakeDataDirectory("data");
  SetRegistry(u"Directory", Utf8ToWide(data_dir.string()));
  // A socket is there but cannot be opened for reading, even by root (a file without read
  // permission is what a user meets).
  const auto file = data_dir / "Settings.cfg";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(file.string().size(), sizeof addr.sun_path);
  // The assertion above leaves room in sun_path for the path and its terminating zero.
  std::strcpy(addr.sun_path, file.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);

  AppCore core(ui, clock, options);
  // Start succeeds and treats the settings as new, although something is there under that name.
  ASSERT_TRUE(core.Start());
  EXPECT_TRUE(core.SettingsNew);
  // The setter saves at once, so it throws a file error that names Settings.cfg.
  try {
    core.SetSettingColor(0, 0x123456);
    ADD_FAILURE() << "the failed save is reported";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kFile);
    EXPECT_NE(std::string(e.what()).find("Settings.cfg"), std::string::npos) << e.what();
  }
  EXPECT_EQ(core.GetSettingColor(0), 0x123456u) << "the colour stays set in memory";
  EXPECT_THROW(core.SaveSettings(), Error);
  // Changing the password also needs a save, so it reports a message under Set Password and keeps
  // the old password.
  const PasswordChangeResult change = core.ChangePassword(u"Wisp", u"New", u"New");
  EXPECT_FALSE(change.changed);
  ASSERT_TRUE(change.message);
  EXPECT_EQ(change.message->caption, "Set Password");
  EXPECT_EQ(core.PlainPassword, "Wisp");
  // The socket is still there: nothing was written over it.
  EXPECT_EQ(std::filesystem::status(file).type(), std::filesystem::file_type::socket);
}

// The pages older than TrashDays (30 by default) leave the trash at a start that holds the data
// directory's lock, and only then; TrashDays 0 keeps them.
TEST_F(AppCoreTest, AStartThatHoldsTheLockPurgesTheTrash) {
  using std::chrono::hours;
  options.data_directory_override = MakeDataDirectory("purge");
  // std::list never moves its elements when emplace_back adds one, so the clock each core refers
  // to stays where it is.
  std::list<FakeClock> clocks;  // each core keeps its own
  // Makes a core whose clock runs days_later days after the fixture's clock, with or without the
  // data directory lock.
  const auto start = [&](bool lock, int days_later) {
    FakeClock& later = clocks.emplace_back(clock.Now() + hours{24 * days_later});
    AppCoreOptions o = options;
    o.lock_data_directory = lock;
    auto core = std::make_unique<AppCore>(ui, later, o);
    EXPECT_TRUE(core->Start());
    return core;
  };
  {
    auto core = start(true, 0);
    // Old is one day older than New. Thirty days later Old is 31 days old, past the default, while
    // New is exactly 30 and is kept.
    PutInTrash(core->database, "Notes.sho", "Old", "x|", clock.Now() - hours{24});
    PutInTrash(core->database, "Notes.sho", "New", "y|", clock.Now());
  }
  const auto titles = [&](AppCore& core) {
    std::vector<std::string> t;
    for (const TrashEntry& e : ReadTrash(core.database)) t.push_back(e.title);
    return t;
  };
  // The temporary core lasts until the end of the full expression.
  EXPECT_EQ(titles(*start(false, 30)), (std::vector<std::string>{"Old", "New"}))
      << "a start without the lock writes nothing";
  {
    auto reader = start(false, 30);
    // Taking the lock after the start does the purge that the start skipped.
    ASSERT_TRUE(reader->TakeLock());
    EXPECT_EQ(titles(*reader), std::vector<std::string>{"New"}) << "taking the lock later purges";
  }
  SetRegistryDword(u"TrashDays", 0);
  EXPECT_EQ(titles(*start(true, 400)), std::vector<std::string>{"New"}) << "0 keeps them";
  SetRegistryDword(u"TrashDays", 10);
  // Eleven days later New is past the limit of 10 days; Old is already gone.
  EXPECT_TRUE(titles(*start(true, 11)).empty());
}

TEST_F(AppCoreTest, ScrambleKeyAndInitialPasswordComeFromTheRegistry) {
  SetRegistry(u"ScrambleKey", u"\u00E0bcdefgh");
  SetRegistry(u"InitialPassword", u"Secret");
  AppCore core(ui, clock, options);
  ASSERT_TRUE(core.Start());
  const ScrambleKey expected = {0xE0, 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  EXPECT_EQ(core.ScrambleKeyBytes, expected);
  EXPECT_EQ(core.PlainPassword, "Secret");
  std::string stored = core.AppSettings.StoredPassword();
  UnscrambleText(stored, expected);
  EXPECT_EQ(stored, "Secret");

  core.AppSettings.SetPasswordRequired(true);
  // The fake interface gives this queued answer at the password prompt.
  ui.password_answers.push_back("Secret");
  EXPECT_TRUE(core.AskPassword());
  EXPECT_TRUE(core.ChangePassword(u"Secret", u"Other", u"Other").changed);
  // Reading the file with the registry key returns the new password, so the change was saved under
  // that key.
  EXPECT_EQ(LoadSettings(core.SettingsFile(), "", expected).plain_password, "Other");
}

}  // namespace
}  // namespace dvel
