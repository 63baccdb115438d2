/*
 * Checks the password flow. AskPassword prompts only when the record requires a password, compares
 * the typed text byte for byte and reports a wrong one. PasswordsEqual checks length and every
 * byte. ChangePassword checks the old and new texts, scrambles the new one into the record and
 * saves it. The record and the caller's plain copy change only when the change succeeds.
 */
#include "user/Password.h"

#include <gtest/gtest.h>

#include "platform/AtomicFile.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

// A new record with the password flag turned on, so AskPassword has to prompt.
AppSettings Protected() {
  AppSettings s = NewAppSettings("Wisp", kDefaultScrambleKey);
  s.SetPasswordRequired(true);
  return s;
}

TEST(AskPassword, WithoutProtectionNothingIsAsked) {
  FakeUserInterface ui;  // fails the test on any prompt
  // The flag is off, so AskPassword returns true without showing any prompt.
  EXPECT_TRUE(AskPassword(ui, NewAppSettings("Wisp", kDefaultScrambleKey), "Wisp"));
  EXPECT_TRUE(ui.password_prompts.empty());
}

TEST(AskPassword, ComparesExactlyAndAlwaysStartsEmpty) {
  const struct {
    std::optional<std::string> typed;  // nullopt: the user declined (Cancel)
    std::string plain;
    bool accepted;
  } cases[] = {
      {"Wisp", "Wisp", true},
      {"wisp", "Wisp", false},
      {"WISP", "Wisp", false},
      {"Wis", "Wisp", false},
      {"Wisp ", "Wisp", false},
      {"", "Wisp", false},
      {std::nullopt, "Wisp", false},
      {std::nullopt, "", false},  // declining is no empty password
      {"", "", true},
      {"x", "", false},
  };
  const AppSettings settings = Protected();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.value_or("<closed>") + " vs " + c.plain);
    FakeUserInterface ui;
    // A stale initial text is set beforehand, and the prompt has to open empty, replacing it.
    ui.last_password_initial = "left over";
    ui.password_answers.push_back(c.typed);
    EXPECT_EQ(AskPassword(ui, settings, c.plain), c.accepted);
    EXPECT_EQ(ui.last_password_initial, "");
    ASSERT_EQ(ui.password_prompts.size(), 1u);
    // Declining shows no error. Only a wrong typed text brings up the Incorrect Password box, with
    // a single OK button.
    if (c.accepted || !c.typed) {
      EXPECT_TRUE(ui.messages.empty());
    } else {
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0].text, "Incorrect Password");
      EXPECT_EQ(ui.messages[0].caption, "Password Error");
      EXPECT_EQ(ui.messages[0].icon, MsgIcon::kError);
      EXPECT_EQ(ui.messages[0].buttons, kMsgOk);
    }
  }
}

TEST(PasswordsEqual, LengthAndEveryByteCount) {
  EXPECT_TRUE(PasswordsEqual("", ""));
  EXPECT_TRUE(PasswordsEqual("\xE9t\xE9", "\xE9t\xE9"));
  EXPECT_FALSE(PasswordsEqual("abc", "abd"));
  EXPECT_FALSE(PasswordsEqual("abc", "ab"));
  // An empty text and a single zero byte differ in length, so they are not equal.
  EXPECT_FALSE(PasswordsEqual("", std::string_view("\0", 1)));
}

TEST(ChangePassword, RefusalsLeaveEverythingAsItWas) {
  TempDir dir;
  const auto file = dir.path() / "Settings.cfg";
  // 32 characters, one more than the 31 allowed.
  const std::u16string too_long(32, u'a');
  const struct {
    const char* what;
    std::u16string old_pw, new1, new2;
    std::string message;
  } cases[] = {
      {"wrong old", u"wisp", u"New", u"New", "The old password is not correct."},
      {"old outside the code page", u"Wisp\u4E00", u"New", u"New",
       "The old password is not correct."},
      {"mismatch", u"Wisp", u"New", u"new", "The new passwords do not match."},
      {"too long", u"Wisp", too_long, too_long, "The new password can have at most 31 characters."},
      {"outside the code page", u"Wisp", u"\u4E00", u"\u4E00",
       "The new password contains characters that cannot be stored."},
      {"zero character", u"Wisp", std::u16string(u"a\0b", 3), std::u16string(u"a\0b", 3),
       "The new password contains characters that cannot be stored."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a fresh record whose plain password is Wisp.
    AppSettings settings = Protected();
    const AppSettings before = settings;
    std::string plain = "Wisp";
    PasswordChangeResult r =
        ChangePassword(settings, plain, kDefaultScrambleKey, file, c.old_pw, c.new1, c.new2);
    EXPECT_FALSE(r.changed);
    ASSERT_TRUE(r.message);
    EXPECT_EQ(r.message->text, c.message);
    EXPECT_EQ(r.message->caption, "Set Password");
    // After any refusal the record, the caller's plain copy and the disk are untouched, and no
    // file is written.
    EXPECT_EQ(settings.bytes, before.bytes);
    EXPECT_EQ(plain, "Wisp");
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

TEST(ChangePassword, StoresScrambledCopiesAndSaves) {
  TempDir dir;
  const auto file = dir.path() / "Settings.cfg";
  AppSettings settings = Protected();
  std::string plain = "Wisp";
  const std::u16string longest = u"\u00C9" + std::u16string(30, u'z');  // 31, \xC9 in the record
  PasswordChangeResult r =
      ChangePassword(settings, plain, kDefaultScrambleKey, file, u"Wisp", longest, longest);
  EXPECT_TRUE(r.changed);
  EXPECT_FALSE(r.message);
  // The caller's plain copy takes the stored single-byte form, 31 bytes long.
  EXPECT_EQ(plain, "\xC9" + std::string(30, 'z'));

  // Loading from the file yields the new password, so it came from the saved record.
  LoadedSettings back = LoadSettings(file, "Wisp", kDefaultScrambleKey);
  EXPECT_EQ(back.plain_password, plain);
  EXPECT_TRUE(back.settings.PasswordRequired());

  // The empty password is a password too.
  EXPECT_TRUE(
      ChangePassword(settings, plain, kDefaultScrambleKey, file, longest, u"", u"").changed);
  EXPECT_EQ(LoadSettings(file, "Wisp", kDefaultScrambleKey).plain_password, "");
}

TEST(ChangePassword, RefusesATextThatTheKeyWouldScrambleToZero) {
  TempDir dir;
  ScrambleKey key = kDefaultScrambleKey;
  key[1] = 0x9F;  // the first character takes key[1]: 'a' (0x61) + 0x9F = 0x100
  AppSettings settings = Protected();
  std::string plain = "Wisp";
  PasswordChangeResult r =
      ChangePassword(settings, plain, key, dir.path() / "Settings.cfg", u"Wisp", u"abc", u"abc");
  // A zero byte in the scrambled text would end it early, so the change is refused and the plain
  // copy stays Wisp.
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(plain, "Wisp");
}

TEST(ChangePassword, AFailedSaveChangesNothing) {
  TempDir dir;
  AppSettings settings = Protected();
  const AppSettings before = settings;
  std::string plain = "Wisp";
  PasswordChangeResult r = ChangePassword(settings, plain, kDefaultScrambleKey,
                                          dir.path() / "no" / "Settings.cfg", u"Wisp", u"n", u"n");
  EXPECT_FALSE(r.changed);
  ASSERT_TRUE(r.message);
  EXPECT_TRUE(r.message->text.starts_with("The password could not be saved: "));
  EXPECT_EQ(settings.bytes, before.bytes);
  EXPECT_EQ(plain, "Wisp");
}

}  // namespace
}  // namespace dvel
