/*
 * Tests DeviceLink against two kinds of transport. One is FailingInit, which fails set-up. The
 * other is the HandheldTest fixture, which backs the link with a handheld folder (hh()) and a
 * desktop folder (desk()), records transport calls, and supplies a fake clock and UI. Each test
 * connects first. It then checks path building, fetch, push, delete or WideToAnsi, against both
 * the files produced and the recorded call sequence.
 */
#include "device/link/DeviceLink.h"

#include <gtest/gtest.h>

#include <fstream>

#include "device/handheld/SimulatorState.h"
#include "platform/AtomicFile.h"
#include "tests/device/HandheldFixture.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/Files.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// A link set-up that fails in the ways a real one can.
class FailingInit final : public RapiTransport {
 public:
  // result is what InitEx returns, and valid_event decides whether the event it hands out reports
  // itself valid.
  explicit FailingInit(std::int32_t result, bool valid_event)
      : result_(result), valid_(valid_event) {}
  // Counts Uninit calls so a test can check that a failed Connect releases the link.
  int uninits = 0;
  // Each call stores a fresh event whose Signalled always returns false, so any wait on it can
  // only time out.
  std::int32_t InitEx(RapiInitRecord& init) override {
    struct Event final : RapiEvent {
      bool valid;
      explicit Event(bool v) : valid(v) {}
      bool Valid() const override { return valid; }
      bool Signalled() override { return false; }
    };
    init.event = std::make_shared<Event>(valid_);
    return result_;
  }
  // Comma expression: bumps the counter, then returns 0.
  std::int32_t Uninit() override { return ++uninits, 0; }
  // The remaining file operations all report failure or an invalid handle.
  RapiHandle CreateFile(const std::u16string&, std::uint32_t, std::uint32_t,
                        std::uint32_t) override {
    return kInvalidRapiHandle;
  }
  bool ReadFile(RapiHandle, void*, std::uint32_t, std::uint32_t*) override { return false; }
  bool WriteFile(RapiHandle, const void*, std::uint32_t, std::uint32_t*) override { return false; }
  std::uint32_t GetFileSize(RapiHandle) override { return 0xFFFFFFFFu; }
  bool CloseHandle(RapiHandle) override { return false; }
  bool DeleteFile(const std::u16string&) override { return false; }
  bool CreateProcess(const std::u16string&, const std::optional<std::u16string>&) override {
    return false;
  }

 private:
  std::int32_t result_;
  bool valid_;
};

TEST(DeviceLinkConnectTest, FailuresShowTheirMessageThenEndTheLink) {
  struct Case {
    std::int32_t result;
    bool valid_event;
    const char* text;
  };
  // Three failures: a negative InitEx result, a zero result with an invalid event, and a zero
  // result with a valid event that never fires; the last gives the same text as a handheld out of
  // its cradle.
  const Case cases[] = {
      {-1, true, "Can't initialise connection to Pocket PC"},
      {0, false, "Can't initialise connection to Pocket PC (Wait Failed)"},
      {0, true, "Can't connect to the Pocket PC\nPlease place it in it's cradle and try again"},
  };
  for (const Case& c : cases) {
    // Fresh transport, clock and UI per case, so the message list and Uninit count start empty.
    FailingInit transport(c.result, c.valid_event);
    FakeClock clock;
    FakeUserInterface ui;
    DeviceLink link(transport, clock, ui);
    EXPECT_FALSE(link.Connect());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, c.text);
    EXPECT_EQ(ui.messages[0].caption, "Connection Error");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::kError);
    EXPECT_EQ(ui.messages[0].buttons, kMsgOk);
    // Every failure path, including a failed InitEx, ends with exactly one Uninit.
    EXPECT_EQ(transport.uninits, 1);
  }
}

using DeviceLinkTest = HandheldTest;

TEST_F(DeviceLinkTest, ConnectsToAHandheldInItsCradle) {
  DeviceLink& link = Link();
  const auto start = clock.Now();
  EXPECT_TRUE(link.Connect());
  EXPECT_TRUE(ui.messages.empty());
  // The clock did not move, so a cradled handheld connects with no waiting.
  EXPECT_EQ(clock.Now(), start);
}

TEST_F(DeviceLinkTest, AHandheldOutOfItsCradleTimesOutAfterSixSecondsWithNoFurtherCall) {
  SetInCradle(hh(), false);
  DeviceLink& link = Link();
  const auto start = clock.Now();
  EXPECT_FALSE(link.Connect());
  // The fake clock advances by exactly 6000 ms before Connect gives up.
  EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(6000));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Can't connect to the Pocket PC\nPlease place it in it's cradle and try again");
  // Only InitEx and Uninit are recorded, so no file call is tried after the time-out.
  EXPECT_EQ(calls().calls, (Calls{"InitEx", "Uninit"}));
}

TEST_F(DeviceLinkTest, EmptyPrefixesGivePathsFromTheRoot) {
  DeviceLink& link = Link();
  ASSERT_TRUE(link.Connect());
  // With empty prefixes, data paths start at the root and are joined with backslashes.
  EXPECT_EQ(link.DataFilePath(u"sync.vel"), u"\\VEL\\Data\\sync.vel");
  link.StartHandheldProgram(u"vel.exe", u"close");
  link.StartHandheldProgram(u"vel.exe", std::nullopt);
  ASSERT_EQ(calls().started.size(), 2u);
  EXPECT_EQ(calls().started[0].first, u"\\VEL\\Bin\\vel.exe");
  EXPECT_EQ(calls().started[0].second, u"close");
  EXPECT_EQ(calls().started[1].second, std::nullopt);

  link.SetPrefixes(u"\\Storage Card", u"\\My Documents");
  // ProgramFolder ends in a backslash but DataFolder does not.
  EXPECT_EQ(link.ProgramFolder(), u"\\Storage Card\\VEL\\Bin\\");
  EXPECT_EQ(link.DataFolder(), u"\\My Documents\\VEL\\Data");
}

TEST_F(DeviceLinkTest, FetchCopiesInReadsOf4096Bytes) {
  struct Case {
    std::size_t size;
    Calls reads;
  };
  // Each read asks for 4096 bytes, and reading stops only when a read returns nothing: 0 bytes
  // takes 1 read, 4096 takes 2 (4096, 0), and 5000 takes 3 (4096, 904, 0).
  const Case cases[] = {
      {0, {"ReadFile 4096"}},
      {4096, {"ReadFile 4096", "ReadFile 4096"}},
      {5000, {"ReadFile 4096", "ReadFile 4096", "ReadFile 4096"}},
  };
  for (const Case& c : cases) {
    std::string bytes(c.size, '\0');
    // Varying byte values (i*7, wrapping) make a misplaced or repeated chunk visible.
    for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7);
    WriteFileAtomically(hh() / "VEL/Data/sync.vel", bytes);
    DeviceLink& link = Link();
    ASSERT_TRUE(link.Connect());
    const fs::path out = desk() / "sync.ppc";
    EXPECT_TRUE(link.FetchHandheldFile(link.DataFilePath(u"sync.vel"), out));
    EXPECT_EQ(ReadFile(out), bytes) << c.size;
    Calls reads;
    for (const std::string& call : calls().calls) {
      if (call.starts_with("ReadFile")) reads.push_back(call);
    }
    EXPECT_EQ(reads, c.reads) << c.size;
  }
}

TEST_F(DeviceLinkTest, FetchOfAMissingFileTouchesNoDesktopFile) {
  DeviceLink& link = Link();
  ASSERT_TRUE(link.Connect());
  // A known earlier copy shows that a failed fetch leaves the desktop file as it was.
  WriteFileAtomically(desk() / "sync.ppc", "earlier");
  EXPECT_FALSE(link.FetchHandheldFile(link.DataFilePath(u"sync.vel"), desk() / "sync.ppc"));
  EXPECT_EQ(ReadFile(desk() / "sync.ppc"), "earlier");
}

// A sync file larger than any the agent can write (65,535 records of the longest record) is
// refused by its size, before a byte of it is read into memory, and leaves no desktop copy.
TEST_F(DeviceLinkTest, FetchRefusesASyncFileLargerThanAnyValidOneAndLeavesNoCopy) {
  const fs::path sync_vel = hh() / "VEL/Data/sync.vel";
  const fs::path out = desk() / "sync.ppc";
  // One byte over the limit, and 3 GiB.
  for (const std::uint64_t size : {kMaxHandheldSyncFileSize + 1, std::uint64_t{3} << 30}) {
    SCOPED_TRACE(size);
    // An earlier copy is written each round, and it must be gone afterwards, unlike the
    // missing-file case above.
    WriteFileAtomically(out, "an earlier copy");
    { std::ofstream(sync_vel, std::ios::binary).put('x'); }
    // Writing one byte then resizing gives a file of the full size.
    fs::resize_file(sync_vel, size);  // sparse: nothing is on the disk
    DeviceLink& link = Link();
    ASSERT_TRUE(link.Connect());
    try {
      link.FetchHandheldFile(link.DataFilePath(u"sync.vel"), out);
      ADD_FAILURE() << "fetched";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find("\\VEL\\Data\\sync.vel: is larger than the " +
                                           std::to_string(kMaxHandheldSyncFileSize) + " bytes"),
                std::string::npos)
          << e.what();
    }
    EXPECT_FALSE(fs::exists(out));
    // No ReadFile is recorded, so the refusal comes from the size alone.
    for (const std::string& call : calls().calls) EXPECT_FALSE(call.starts_with("ReadFile"));
  }
  // Pins the limit's value so a change to it shows up here.
  EXPECT_EQ(kMaxHandheldSyncFileSize, 268'759'035u);
}

TEST_F(DeviceLinkTest, PushCopiesIn1024ByteWritesAndReplacesTheHandheldFile) {
  // The handheld file starts longer than the pushed one, so an exact 2048-byte result proves it
  // was replaced, not overwritten in place.
  WriteFileAtomically(hh() / "VEL/Data/sync.upd", std::string(5000, 'o'));
  WriteFileAtomically(desk() / "sync.upd", std::string(2048, 'n'));
  DeviceLink& link = Link();
  ASSERT_TRUE(link.Connect());
  EXPECT_TRUE(link.PushDesktopFile(desk() / "sync.upd", link.DataFilePath(u"sync.upd")));
  EXPECT_EQ(ReadFile(hh() / "VEL/Data/sync.upd"), std::string(2048, 'n'));
  Calls writes;
  for (const std::string& call : calls().calls) {
    if (call.starts_with("WriteFile")) writes.push_back(call);
  }
  // 2048 bytes go as exactly two 1024-byte writes, with no trailing empty write.
  EXPECT_EQ(writes, (Calls{"WriteFile 1024", "WriteFile 1024"}));
}

TEST_F(DeviceLinkTest, APushWhoseHandheldFileFailsToCloseFailsAndLeavesNoFile) {
  WriteFileAtomically(desk() / "sync.upd", std::string(2048, 'n'));
  DeviceLink& link = Link();
  ASSERT_TRUE(link.Connect());
  FaultyFileSystem faulty;
  // Only operations inside the handheld folder are faulted, and the first close there fails.
  faulty.SetFilter(FaultyFileSystem::Inside(hh()));
  faulty.FailNth(FsOp::kClose, 1);
  {
    // The override applies only within this block.
    FileSystemOverride use(faulty);
    EXPECT_FALSE(link.PushDesktopFile(desk() / "sync.upd", link.DataFilePath(u"sync.upd")));
  }
  EXPECT_EQ(faulty.Count(FsOp::kClose), 1);
  // After the failed close, no partial file remains on the handheld.
  EXPECT_FALSE(fs::exists(hh() / "VEL/Data/sync.upd"));
}

TEST_F(DeviceLinkTest, PushOfAMissingDesktopFileCreatesNothing) {
  DeviceLink& link = Link();
  ASSERT_TRUE(link.Connect());
  EXPECT_FALSE(link.PushDesktopFile(desk() / "sync.upd", link.DataFilePath(u"sync.upd")));
  EXPECT_FALSE(fs::exists(hh() / "VEL/Data/sync.upd"));
  // The missing desktop file is caught before any handheld call; InitEx comes from Connect alone.
  EXPECT_EQ(calls().calls, (Calls{"InitEx"}));
}

TEST_F(DeviceLinkTest, DeleteRemovesTheHandheldFile) {
  WriteFileAtomically(hh() / "VEL/Data/sync.upd", "x");
  DeviceLink& link = Link();
  ASSERT_TRUE(link.Connect());
  // The return value is not checked, only that the file is gone.
  link.DeleteHandheldFile(link.DataFilePath(u"sync.upd"));
  EXPECT_FALSE(fs::exists(hh() / "VEL/Data/sync.upd"));
}

TEST(WideToAnsiTest, KeepsUnitsBelow256AndStopsAtTheFirstOther) {
  EXPECT_EQ(DeviceLink::WideToAnsi(u"abc"), "abc");
  // Units 0xE9 and 0xFF become single bytes of the same value.
  EXPECT_EQ(DeviceLink::WideToAnsi(std::u16string{u'a', 0xE9, 0xFF}), "a\xE9\xFF");
  // The euro sign is above 255, so output ends before it.
  EXPECT_EQ(DeviceLink::WideToAnsi(u"ab\u20ACcd"), "ab");
  // An embedded null also ends the output.
  EXPECT_EQ(DeviceLink::WideToAnsi(std::u16string(u"ab\0cd", 5)), "ab");
  // 3000 input units give at most 2048 bytes.
  EXPECT_EQ(DeviceLink::WideToAnsi(std::u16string(3000, u'x')).size(), 2048u);
}

}  // namespace
}  // namespace dvel
