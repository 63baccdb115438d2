/*
 * Checks the desktop password and changes it. ConfirmPassword prompts through the UserInterface
 * and compares with PasswordsEqual, and AskPassword calls it only when the settings require a
 * password. ChangePassword checks the three typed fields in a fixed order and scrambles the new
 * password with the key. It then saves a copy of the settings, and only after that save succeeds
 * does it update the caller's settings and plain password, so a failed save leaves both unchanged
 * in memory.
 */
#include "user/Password.h"

#include <algorithm>

#include "platform/Error.h"
#include "storage/rsUtils.h"
#include "user/DisplayText.h"

namespace dvel {
namespace {

constexpr const char* kChangeCaption = "Set Password";

PasswordChangeResult Refused(std::string text) {
  PasswordChangeResult r;
  // Every refusal is an error box with only OK, under the caption "Set Password"; `changed` stays
  // false.
  r.message = MessageRequest{std::move(text), kChangeCaption, MsgIcon::kError, kMsgOk, kMsgOk};
  return r;
}

}  // namespace

bool PasswordsEqual(std::string_view a, std::string_view b) {
  // Walk the longer text in full so that a wrong guess learns nothing from the time taken.
  const std::size_t n = std::max(a.size(), b.size());
  // A difference in length is recorded before the loop, so "ab" and "ab\0" differ even though the
  // zero padding makes their bytes compare equal.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    const auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    diff |= x ^ y;
  }
  return diff == 0;
}

bool AskPassword(UserInterface& ui, const AppSettings& settings, std::string_view plain_password) {
  // With no protection, the short-circuit means the prompt is never shown.
  return !settings.PasswordRequired() || ConfirmPassword(ui, plain_password);
}

bool ConfirmPassword(UserInterface& ui, std::string_view plain_password) {
  const std::optional<std::string> typed = ui.PromptPassword("Password", "");
  // Declined: nothing was wrong, so nothing is said.
  if (!typed) return false;
  if (PasswordsEqual(*typed, plain_password)) return true;
  ui.ShowMessage({"Incorrect Password", "Password Error", MsgIcon::kError, kMsgOk, kMsgOk});
  return false;
}

PasswordChangeResult ChangePassword(AppSettings& settings, std::string& plain_password,
                                    const ScrambleKey& key,
                                    const std::filesystem::path& settings_file,
                                    std::u16string_view old_password,
                                    std::u16string_view new_password,
                                    std::u16string_view new_password_again) {
  // An old password with characters the record cannot hold simply does not match.
  if (!IsNarrowable(old_password) || !PasswordsEqual(WideToNarrow(old_password), plain_password)) {
    // The old password is checked first, so a wrong old password gets this message even when the
    // new ones also disagree.
    return Refused("The old password is not correct.");
  }
  if (new_password != new_password_again) {
    return Refused("The new passwords do not match.");
  }
  // The length counts UTF-16 units. A text that passes the next check has one byte per unit, so it
  // stores at most 31 bytes.
  if (new_password.size() > kMaxPasswordLength) {
    return Refused("The new password can have at most 31 characters.");
  }
  // An embedded zero would end the stored zero-terminated text early.
  if (!IsNarrowable(new_password) || new_password.find(u'\0') != std::u16string_view::npos) {
    return Refused("The new password contains characters that cannot be stored.");
  }
  const std::string narrow = WideToNarrow(new_password);
  // Only the copy is scrambled; `narrow` stays plain for `plain_password`.
  std::string scrambled = narrow;
  // A byte that scrambles to zero would end the stored text there and lose the rest.
  if (!ScrambleText(scrambled, key)) {
    return Refused("The new password contains characters that cannot be stored.");
  }

  // Changing a copy leaves `settings` as it was when SaveSettings throws.
  AppSettings changed = settings;
  changed.SetStoredPassword(scrambled);
  try {
    SaveSettings(changed, settings_file);
  } catch (const Error& e) {
    return Refused("The password could not be saved: " + DisplayText(e.what()));
  }
  // Both outputs are updated only after the save succeeded.
  settings = changed;
  plain_password = narrow;
  return PasswordChangeResult{true, std::nullopt};
}

}  // namespace dvel
