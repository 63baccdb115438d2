/*
 * Tests how the desktop reads the handheld's settings file, checks the logon password, and decides
 * at start-up whether to offer a first synchronisation. ConnectAndRead connects the link and reads
 * the properties into props. The read also leaves a copy named Settings.ppc in the desk folder.
 * CheckHandheldLogon then works from those props and from the shared edit string, which carries
 * typed text between prompts. CheckInitialSynchronisation is driven with a callback that stands
 * for a whole connect-and-logon run. The fake ui records every message and prompt, and queues
 * answers, so each test can script the user and compare what was shown.
 */
#include "device/link/HandheldLogon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "tests/device/HandheldFixture.h"
#include "tests/support/Files.h"
#include "user/WithoutHandheld.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

// Adds to HandheldTest the properties and password edit that the reads and logon checks share
// across calls in one test.
class HandheldLogonTest : public HandheldTest {
 protected:
  // Connects and reads the settings as every device operation does first.
  bool ConnectAndRead() {
    DeviceLink& link = Link();
    EXPECT_TRUE(link.Connect());
    // The EXPECT on Connect records a failure but does not stop the read, so the result reports
    // only whether the settings could be read.
    return ReadHandheldProperties(link, props, desk());
  }
  // Filled by each ConnectAndRead and handed to CheckHandheldLogon, so a logon check must follow a
  // read to see the current settings.
  HandheldProperties props;
  // Stands for the password box's text: the prompt opens with it and it keeps the accepted answer,
  // so tests clear or preset it before each check.
  std::string edit;
};

TEST_F(HandheldLogonTest, ReadCopiesTheRecordOwnerOnlyAndSetsThePrefixes) {
  setup.program_prefix = u"\\Storage Card";
  setup.data_prefix = u"\\My Documents";
  InitSimulatedHandheld(hh(), setup);
  ASSERT_TRUE(ConnectAndRead());
  // The desktop copy must match the handheld's settings file byte for byte.
  const std::string copy = ReadFile(desk() / "Settings.ppc");
  EXPECT_EQ(copy, ReadFile(hh() / "Windows/VELProperties.ini"));
  struct stat st {};
  ASSERT_EQ(::stat((desk() / "Settings.ppc").c_str(), &st), 0);
  // Only the owner may read or write the copy: 0600 once the mode is masked with 0777.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One read is exactly init, open, a single 1468-byte read (HandheldProperties::kSize) and close,
  // with no write call to the handheld.
  EXPECT_EQ(calls().calls,
            (std::vector<std::string>{"InitEx", "CreateFile", "ReadFile 1468", "CloseHandle"}));
  EXPECT_EQ(Link().ProgramPrefix(), u"");  // a fresh link knows nothing until it reads
  ASSERT_TRUE(ConnectAndRead());
  // The same settings again are not written again; any other file in its place is replaced.
  const auto inode = [&] {
    struct stat s {};
    ::stat((desk() / "Settings.ppc").c_str(), &s);
    // An unchanged inode number after the next read shows the copy was left in place, not written
    // again.
    return s.st_ino;
  };
  const auto first = inode();
  ASSERT_TRUE(ConnectAndRead());
  EXPECT_EQ(inode(), first);
  // Three wrong copies are tried: a 100-byte prefix, the right bytes plus one more, and 5000
  // unrelated bytes. The next read replaces each with the handheld's bytes.
  for (const std::string& other : {copy.substr(0, 100), copy + "x", std::string(5000, 'x')}) {
    WriteFileAtomically(desk() / "Settings.ppc", other);
    ASSERT_TRUE(ConnectAndRead());
    EXPECT_EQ(ReadFile(desk() / "Settings.ppc"), copy);
  }
}

// A 1000-byte settings file is copied as kSize 1468 bytes. PasswordEnabled sits at byte 1340, past
// the file's end, so it reads 0 and no password is asked.
TEST_F(HandheldLogonTest, AShortSettingsFileAsksNoLogonAndIsCopiedWhole) {
  WriteFileAtomically(hh() / "Windows/VELProperties.ini", std::string(1000, 'x'));
  ASSERT_TRUE(ConnectAndRead());
  EXPECT_EQ(fs::file_size(desk() / "Settings.ppc"), 1468u);
  EXPECT_TRUE(CheckHandheldLogon(Link(), props, edit, kDefaultScrambleKey));
  EXPECT_TRUE(ui.password_prompts.empty());
}

// Without the settings file, the read fails with one message and the link is ended with Uninit,
// leaving no desktop copy.
TEST_F(HandheldLogonTest, NoSettingsFileMeansNoVel) {
  fs::remove(hh() / "Windows/VELProperties.ini");
  EXPECT_FALSE(ConnectAndRead());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "No VEL");
  EXPECT_EQ(ui.messages[0].text,
            "VEL does not appear to be installed on the Pocket PC\nOr it is installed but has "
            "never been run\nPlease Install and run VEL on the Pocket PC\nand try again");
  EXPECT_EQ(calls().calls.back(), "Uninit");
  EXPECT_FALSE(fs::exists(desk() / "Settings.ppc"));
}

// Each case sets the handheld's password, then forces PasswordEnabled and rewrites the settings
// file. It queues one typed answer only when a prompt is expected.
TEST_F(HandheldLogonTest, LogonComparesTheTypedTextExactly) {
  struct Case {
    std::optional<std::string> password;  // nullopt: no password set
    std::int32_t enabled;
    std::optional<std::string> typed;  // nullopt: no prompt expected
    bool passes;
  };
  // Only enabled 1 prompts: 0 and 2 pass without asking. Against Secret, a lower-case first
  // letter, a trailing space and empty text all fail, while an empty set password accepts only
  // empty text.
  const Case cases[] = {
      {"Secret", 1, "Secret", true},
      {"Secret", 1, "secret", false},
      {"Secret", 1, "Secret ", false},
      {"Secret", 1, "", false},
      {"", 1, "", true},
      {"", 1, "x", false},
      {"\xE9t\xE9", 1, "\xE9t\xE9", true},
      {"Secret", 2, std::nullopt, true},
      {"Secret", 0, std::nullopt, true},
  };
  for (const Case& c : cases) {
    setup.password = c.password;
    InitSimulatedHandheld(hh(), setup);
    // Reads the properties back through the agent, so only the enabled flag differs from what
    // InitSimulatedHandheld wrote.
    HandheldProperties p = HandheldAgent(hh()).ReadProperties();
    p.SetPasswordEnabled(c.enabled);
    WriteFileAtomically(hh() / "Windows/VELProperties.ini", p.Bytes());
    ui.Reset();
    if (c.typed) ui.password_answers.push_back(c.typed);
    // Clearing edit keeps one case's typed text from opening the next case's prompt.
    edit.clear();
    ASSERT_TRUE(ConnectAndRead());
    EXPECT_EQ(CheckHandheldLogon(Link(), props, edit, kDefaultScrambleKey), c.passes)
        << c.typed.value_or("(no prompt)");
    EXPECT_EQ(ui.password_prompts.size(), c.typed ? 1u : 0u);
    if (!c.passes) {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0].text, "Incorrect Password");
      EXPECT_EQ(ui.messages[0].caption, "Invalid Logon");
      // A failed logon shows exactly one error and closes the sync window once.
      EXPECT_EQ(ui.sync_window_closed, 1);
    }
  }
}

// The prompt opens with the earlier edit text, and after an accepted answer edit holds that
// answer.
TEST_F(HandheldLogonTest, ThePromptKeepsWhatWasTypedBefore) {
  setup.password = "Secret";
  InitSimulatedHandheld(hh(), setup);
  ASSERT_TRUE(ConnectAndRead());
  edit = "typed earlier";
  ui.password_answers.push_back("Secret");
  EXPECT_TRUE(CheckHandheldLogon(Link(), props, edit, kDefaultScrambleKey));
  EXPECT_EQ(ui.last_password_initial, "typed earlier");
  EXPECT_EQ(edit, "Secret");
}

// Cancel: the user declined, so the run stops with the link ended and the window closed, and no
// "Incorrect Password", even though the edit still holds the right password. At the first start
// that ends the program, as cancelling the first question does.
TEST_F(HandheldLogonTest, DecliningThePromptStopsWithoutAnError) {
  setup.password = "Secret";
  InitSimulatedHandheld(hh(), setup);
  ASSERT_TRUE(ConnectAndRead());
  edit = "Secret";
  ui.password_answers.push_back(std::nullopt);
  EXPECT_FALSE(CheckHandheldLogon(Link(), props, edit, kDefaultScrambleKey));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.sync_window_closed, 1);
  EXPECT_EQ(calls().calls.back(), "Uninit");
  // Declining leaves edit untouched, whereas an accepted answer would overwrite it.
  EXPECT_EQ(edit, "Secret");

  // With no copy on disk, CheckInitialSynchronisation asks its first question again.
  fs::remove(desk() / "Settings.ppc");
  ui.Reset();
  // OK to the first question, then nullopt (cancel) at the password prompt inside the run.
  ui.message_answers = {kMsgOk};
  ui.password_answers = {std::nullopt};
  // The declined logon makes the run return false, and at the first start that terminates.
  EXPECT_EQ(CheckInitialSynchronisation(desk(), ui,
                                        [&] {
                                          return ConnectAndRead() &&
                                                 CheckHandheldLogon(Link(), props, edit,
                                                                    kDefaultScrambleKey);
                                        }),
            StartupDecision::kTerminate);
  ASSERT_EQ(ui.messages.size(), 1u);  // the first question only
  EXPECT_EQ(ui.messages[0].caption, "Connect to Pocket PC");
}

// Without Settings.ppc the question is asked every time. Cancel terminates with no run, OK with a
// failing run terminates, and OK with a passing run continues, so runs ends at 2 and the sync
// window shows once per run.
TEST_F(HandheldLogonTest, StartUpOffersTheInitialSynchronisationOnlyWithoutACopy) {
  int runs = 0;
  // run(result) builds a callback that counts its calls in runs and always returns the given
  // result.
  auto run = [&](bool result) {
    return [&runs, result] {
      ++runs;
      return result;
    };
  };
  ui.message_answers = {kMsgCancel, kMsgOk, kMsgOk};
  EXPECT_EQ(CheckInitialSynchronisation(desk(), ui, run(true)), StartupDecision::kTerminate);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(CheckInitialSynchronisation(desk(), ui, run(false)), StartupDecision::kTerminate);
  EXPECT_EQ(CheckInitialSynchronisation(desk(), ui, run(true)), StartupDecision::kContinue);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(ui.sync_window_shown, 2);
  ASSERT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(ui.messages[0].caption, "Connect to Pocket PC");
  EXPECT_EQ(ui.messages[0].text,
            "VEL needs to connect to the Pocket PC to perform an initial\nsyncronization.  Please "
            "ensure that your Pocket PC is connected.\n\nIf you do not wish to do this now please "
            "click the Cancel Button");
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::kInformation);
  EXPECT_EQ(ui.messages[0].buttons, kMsgOk | kMsgCancel);

  WriteFileAtomically(desk() / "Settings.ppc", "");  // empty, but there
  // Once the file exists, whatever its contents, no further message is shown and start-up
  // continues even with a run that would fail.
  EXPECT_EQ(CheckInitialSynchronisation(desk(), ui, run(false)), StartupDecision::kContinue);
  EXPECT_EQ(ui.messages.size(), 3u);
}

// The third button continues at once, with no run and no sync window, and is stored in the
// registry, so later starts over the same files skip the question.
TEST_F(HandheldLogonTest, UseWithoutAHandheldStartsAtOnceAndIsNotAskedUntilASynchronisation) {
  RegistryStore registry(desk() / "registry");
  int runs = 0;
  const auto run = [&runs] {
    ++runs;
    return false;
  };
  ui.message_answers = {kMsgOther};
  EXPECT_EQ(CheckInitialSynchronisation(desk(), ui, run, &registry), StartupDecision::kContinue);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(ui.sync_window_shown, 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].buttons, kMsgOk | kMsgCancel | kMsgOther);
  EXPECT_EQ(ui.messages[0].default_button, kMsgOk);
  // own_answers records the label offered for the extra button.
  EXPECT_EQ(ui.own_answers, std::vector<std::string>{"Use Without a Handheld"});
  EXPECT_NE(ui.messages[0].text.find("click \"Use Without a Handheld\""), std::string::npos);

  // Remembered on disk: a new start (a new store over the same files) asks nothing.
  RegistryStore next_start(desk() / "registry");
  EXPECT_TRUE(UsedWithoutHandheld(next_start));
  EXPECT_EQ(CheckInitialSynchronisation(desk(), ui, run, &next_start), StartupDecision::kContinue);
  EXPECT_EQ(ui.messages.size(), 1u);

  // Choosing a synchronisation forgets it, and the question comes back.
  RememberUsedWithoutHandheld(next_start, false);
  RegistryStore third_start(desk() / "registry");
  EXPECT_FALSE(UsedWithoutHandheld(third_start));
  ui.message_answers = {kMsgCancel};
  EXPECT_EQ(CheckInitialSynchronisation(desk(), ui, run, &next_start), StartupDecision::kTerminate);
  EXPECT_EQ(ui.messages.size(), 2u);
}

// The logon fails after the read has already left Settings.ppc, so a later start finds a copy and
// continues without a question.
TEST_F(HandheldLogonTest, AFailedLogonStillLeavesTheCopySoTheNextStartAsksNothing) {
  setup.password = "Secret";
  InitSimulatedHandheld(hh(), setup);
  ui.message_answers = {kMsgOk};
  ui.password_answers = {"wrong"};
  const auto first_start = CheckInitialSynchronisation(desk(), ui, [&] {
    return ConnectAndRead() && CheckHandheldLogon(Link(), props, edit, kDefaultScrambleKey);
  });
  EXPECT_EQ(first_start, StartupDecision::kTerminate);
  EXPECT_TRUE(fs::exists(desk() / "Settings.ppc"));
  FakeUserInterface next;
  EXPECT_EQ(CheckInitialSynchronisation(desk(), next, [] { return false; }),
            StartupDecision::kContinue);
  EXPECT_TRUE(next.messages.empty());
}

}  // namespace
}  // namespace dvel
