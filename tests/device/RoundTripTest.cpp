// The simulated handheld end to end: the handheld's user and the agent through the velctl
// binary, the desktop's side through the device link and the sync file reader and writer.

#include <gtest/gtest.h>

#include <string>

#include "device/link/HandheldLogon.h"
#include "device/link/SyncFile.h"
#include "platform/AtomicFile.h"
#include "platform/RegistryStore.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "tests/device/HandheldFixture.h"
#include "tests/device/Velctl.h"
#include "tests/support/Files.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

class RoundTripTest : public HandheldTest {
 protected:
  VelctlRun Velctl(std::initializer_list<std::string> words) {
    std::vector<std::string> all = {"handheld"};
    all.insert(all.end(), words);
    return RunVelctl(dir.path() / "config", dir.path(), all);
  }
};

TEST_F(RoundTripTest, CommandLineUserAgentAndDesktopAgreeOnRecordsAndFlags) {
  const std::string folder = hh().string();
  // An installation with a scramble key of its own: the handheld's password uses it too.
  const ScrambleKey key = {'k', 'e', 'y', '-', '1', '2', '3', '4'};
  {
    RegistryStore registry(dir.path() / "config" / "quorvane");
    auto vel = registry.CreateKey(RegRoot::kLocalMachine, u"Software\\Quorvane\\VEL");
    ASSERT_TRUE(vel);
    std::string data;
    for (const char16_t c : std::u16string(u"key-1234")) data += {static_cast<char>(c), '\0'};
    vel->SetValue(u"ScrambleKey", kRegSz, data + std::string(2, '\0'));
    registry.Flush();
  }
  ASSERT_EQ(Velctl({"init", folder, "--password", "pw", "--data-prefix", "\\Storage Card"}).status,
            0);
  EXPECT_EQ(Velctl({"add", folder, "Blank", "Shopping", "milk|~|eggs"}).out, "1\n");
  EXPECT_EQ(Velctl({"add", folder, "Blank.sho", "Caf\xC3\xA9", "x"}).out, "2\n");
  EXPECT_EQ(Velctl({"add", folder, "Blank.sho", "Old", "y"}).out, "3\n");
  EXPECT_EQ(Velctl({"add", folder, "Blank.sho", "", "y"}).status, 1);
  EXPECT_EQ(Velctl({"edit", folder, "9", "--title", "T"}).status, 1);
  EXPECT_EQ(Velctl({"edit", folder}).status, 64);

  // The desktop: connect, read the settings, log on, close the application, have the agent
  // write its sync file and poll for it.
  agent_delay = std::chrono::milliseconds(1500);
  DeviceLink& link = Link();
  ASSERT_TRUE(link.Connect());
  HandheldProperties props;
  ASSERT_TRUE(ReadHandheldProperties(link, props, desk()));
  EXPECT_EQ(link.DataFolder(), u"\\Storage Card\\VEL\\Data");
  std::string edit;
  ui.password_answers.push_back("pw");
  ASSERT_TRUE(CheckHandheldLogon(link, props, edit, key));
  link.StartHandheldProgram(u"vel.exe", u"close");
  link.StartHandheldProgram(u"VELSync.exe", u"prep");
  int tries = 1;
  while (!link.FetchHandheldFile(link.DataFilePath(u"sync.vel"), desk() / "sync.ppc")) {
    ASSERT_LT(tries++, 31);
    clock.Sleep(std::chrono::milliseconds(1000));
  }
  EXPECT_EQ(tries, 3);

  SyncFileReader in = SyncFileReader::Open(desk() / "sync.ppc");
  std::vector<HandheldRecordLine> lines;
  std::string text;
  while (!in.AtEnd()) {
    if (ReadSyncRecord(in, text)) lines.push_back(*SplitHandheldRecordLine(text));
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].template_section, "Blank.sho");
  EXPECT_EQ(lines[0].text, "milk|~|eggs");
  EXPECT_EQ(lines[1].title, "Caf\xE9");  // Windows-1252 on the handheld
  EXPECT_FALSE(lines[0].synced);
  EXPECT_TRUE(lines[0].changed);

  // The answers: replace record 1, delete record 3, add a desktop page.
  const fs::path upd = desk() / "sync.upd";
  AppendSyncRecordToFile(upd, FormatUpdateLine({SyncAction::kUpdatePocketPC, 1, "bread|~|eggs",
                                                "Blank.sho", "Shopping"}));
  AppendSyncRecordToFile(upd, FormatDeleteLine(3));
  AppendSyncRecordToFile(upd, FormatUpdateLine({SyncAction::kAddToPocketPC, 0, "from desk",
                                                "Blank.sho", "Desk page"}));
  ASSERT_TRUE(link.PushDesktopFile(upd, link.DataFilePath(u"sync.upd")));
  link.StartHandheldProgram(u"VELSync.exe", u"update");
  link.StartHandheldProgram(u"vel.exe", std::nullopt);
  link.Disconnect();
  Link();  // the desktop lets go; the handheld finishes its work
  ASSERT_TRUE(sim().AgentErrors().empty());

  const VelctlRun list = Velctl({"list", folder, "--json"});
  ASSERT_EQ(list.status, 0) << list.out;
  EXPECT_EQ(list.out,
            "[{\"id\":1,\"template\":\"Blank.sho\",\"title\":\"Shopping\",\"synced\":true,"
            "\"changed\":false,\"text\":\"bread|~|eggs\"},"
            "{\"id\":2,\"template\":\"Blank.sho\",\"title\":\"Caf\xC3\xA9\",\"synced\":true,"
            "\"changed\":false,\"text\":\"x\"},"
            "{\"id\":4,\"template\":\"Blank.sho\",\"title\":\"Desk page\",\"synced\":true,"
            "\"changed\":false,\"text\":\"from desk\"}]\n");
  EXPECT_FALSE(fs::exists(hh() / "Storage Card/VEL/Data/sync.upd"));

  // A later edit on the handheld is a change again; cradle out ends the link.
  ASSERT_EQ(Velctl({"edit", folder, "2", "--text", "z"}).status, 0);
  ASSERT_EQ(Velctl({"agent", folder, "prep"}).status, 0);
  const std::string prepared = ReadFile(hh() / "Storage Card/VEL/Data/sync.vel");
  EXPECT_NE(prepared.find("2\aBlank.sho\aCaf\xE9\a1\a1\az"), std::string::npos);
  ASSERT_EQ(Velctl({"cradle", folder, "out"}).status, 0);
  EXPECT_FALSE(Link().Connect());
}

// What the handheld refuses is a refused request (exit 1), not a broken file (2), and leaves
// nothing behind.
TEST_F(RoundTripTest, RefusedRequestsExitOneAndLeaveNothing) {
  const std::string folder = hh().string();
  {
    // A counter at the top of its range: no number is left for a new record.
    TrsBinData data;
    data.SetFilePath(hh() / "VEL/Data/VELDatabase.CDB");
    data.SetUnicode(true);
    TrsStorage s;
    s.SetStorageData(&data);
    s.Load();
    s.WriteInteger("NextId", 2147483647);
    s.Save();
  }
  const std::string before = ReadFile(hh() / "VEL/Data/VELDatabase.CDB");
  EXPECT_EQ(Velctl({"add", folder, "Blank", "One more", "y"}).status, 1);
  EXPECT_EQ(Velctl({"add", folder, "Blank", "\xCE\xA9", "y"}).status, 1);  // no Windows-1252
  EXPECT_EQ(Velctl({"add", folder, "Blank", "a\xFF", "y"}).status, 1);     // not UTF-8
  EXPECT_EQ(ReadFile(hh() / "VEL/Data/VELDatabase.CDB"), before);

  const fs::path other = dir.path() / "other";
  EXPECT_EQ(Velctl({"init", other.string(), "--data-prefix", "\\..\\escape"}).status, 1);
  EXPECT_FALSE(fs::exists(other));
}

}  // namespace
}  // namespace dvel
