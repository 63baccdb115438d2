#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "user/AppSettings.h"
#include "user/Scramble.h"
#include "user/UserInterface.h"

namespace dvel {

// Equal length and equal bytes, case-sensitive. The time taken depends on the lengths only,
// never on where the texts differ.
bool PasswordsEqual(std::string_view a, std::string_view b);

// The password check before a guarded command. Without protection it shows nothing and
// accepts. Otherwise it prompts with an empty edit box. A wrong password shows "Incorrect
// Password" / "Password Error"; a prompt the user declined (Cancel) refuses without a word.
bool AskPassword(UserInterface& ui, const AppSettings& settings, std::string_view plain_password);

// The same question whether or not the protection is on: the prompt, the comparison and the
// refusal message.
bool ConfirmPassword(UserInterface& ui, std::string_view plain_password);

// The longest password the record holds (its field keeps a terminating zero).
inline constexpr std::size_t kMaxPasswordLength = 31;

// What the password change dialog shows after OK: nothing when the password was changed,
// otherwise a message box and the dialog stays open.
struct PasswordChangeResult {
  bool changed = false;
  std::optional<MessageRequest> message;
};

// The password change behind TSetPasswordForm's three fields (as the user typed them). The old
// password must equal `plain_password`, the two new ones must agree, and the new one must have
// at most 31 characters that Windows-1252 holds and that the scramble can store. On success the
// record's StoredPassword and `plain_password` are updated and the record is saved to
// `settings_file`; when the save fails both are left as they were.
PasswordChangeResult ChangePassword(AppSettings& settings, std::string& plain_password,
                                    const ScrambleKey& key,
                                    const std::filesystem::path& settings_file,
                                    std::u16string_view old_password,
                                    std::u16string_view new_password,
                                    std::u16string_view new_password_again);

}  // namespace dvel
