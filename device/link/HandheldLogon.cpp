/*
 * Connects the handheld's settings record to the desktop's start-up and logon.
 * ReadHandheldProperties reads the record over the link, hands its prefixes to the link and keeps
 * a desktop copy. CheckHandheldLogon then uses the same record to decide whether to ask for a
 * password, and compares the answer with the stored one once unscrambled.
 * CheckInitialSynchronisation looks only at whether that copy exists to decide whether a first
 * synchronisation must be offered. In the first two functions, every path that returns false or
 * throws ends the link first.
 */
#include "device/link/HandheldLogon.h"

#include "device/link/HandheldNames.h"
#include "platform/AtomicFile.h"
#include "user/Password.h"
#include "user/WithoutHandheld.h"

namespace dvel {
namespace {

// Whether `file` holds exactly `bytes`; a file that cannot be read (missing, too large, not a
// file) does not.
bool HoldsBytes(const std::filesystem::path& file, std::string_view bytes) {
  try {
    // The size limit is the expected length, since nothing larger could match; a missing file
    // gives nullopt, which never equals `bytes`.
    return ReadFileIfPresent(file, bytes.size()) == bytes;
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace

std::filesystem::path HandheldSettingsCopy(const std::filesystem::path& data_dir) {
  return data_dir / "Settings.ppc";
}

bool ReadHandheldProperties(DeviceLink& link, HandheldProperties& props,
                            const std::filesystem::path& data_dir) {
  // Reset first so the record never keeps values from an earlier call, and bytes the read below
  // does not fill stay zero.
  props = HandheldProperties();
  RapiTransport& t = link.transport();
  const RapiHandle h =
      t.CreateFile(std::u16string(kPropertiesPath), kGenericRead, kShareRead, kOpenExisting);
  if (h == kInvalidRapiHandle) {
    link.ui().ShowMessage(
        {"VEL does not appear to be installed on the Pocket PC\nOr it is installed but has never "
         "been run\nPlease Install and run VEL on the Pocket PC\nand try again",
         "No VEL", MsgIcon::kError, kMsgOk, kMsgOk});
    link.Disconnect();
    return false;
  }
  std::uint32_t got = 0;
  // Neither the result nor `got` is looked at: whatever arrived is taken as the record.
  t.ReadFile(h, props.Data(), HandheldProperties::kSize, &got);
  t.CloseHandle(h);
  link.SetPrefixes(props.ProgramPrefix(), props.DataPrefix());
  try {
    // Unchanged settings, the usual case, are not written again.
    const std::filesystem::path copy = HandheldSettingsCopy(data_dir);
    if (!HoldsBytes(copy, props.Bytes()))
      WriteFileAtomically(copy, props.Bytes(), FileAccess::kOwnerOnly);
  } catch (const FileError&) {
    // The link is ended before rethrowing, so the caller gets the FileError with the link already
    // down.
    link.Disconnect();
    throw;
  }
  return true;
}

bool CheckHandheldLogon(DeviceLink& link, const HandheldProperties& props,
                        std::string& password_edit, const ScrambleKey& key) {
  // Only exactly 1 asks for a logon; 0 or any other value lets the run go on without a prompt.
  if (props.PasswordEnabled() != 1) return true;
  UserInterface& ui = link.ui();
  std::optional<std::string> typed = ui.PromptPassword("Password", password_edit);
  if (!typed) {
    // Declined: the run stops as if it had never started, without an error.
    link.Disconnect();
    ui.CloseSyncWindow();
    return false;
  }
  // Kept whether right or wrong, so a second prompt opens with this text.
  password_edit = std::move(*typed);
  // The stored password is scrambled units; narrowed to bytes and unscrambled in place with `key`
  // before the comparison.
  std::string expected = DeviceLink::WideToAnsi(props.HandheldPassword());
  UnscrambleText(expected, key);
  if (PasswordsEqual(password_edit, expected)) return true;
  ui.ShowMessage({"Incorrect Password", "Invalid Logon", MsgIcon::kError, kMsgOk, kMsgOk});
  link.Disconnect();
  ui.CloseSyncWindow();
  return false;
}

StartupDecision CheckInitialSynchronisation(const std::filesystem::path& data_dir,
                                            UserInterface& ui,
                                            const std::function<bool()>& run_synchronisation,
                                            RegistryStore* memory) {
  // Only its existence counts: even an empty or unreadable copy says the settings were read.
  bool present = true;
  try {
    // A missing file gives false; a FileError leaves `present` true, so the question is not asked.
    present = PathExists(HandheldSettingsCopy(data_dir));
  } catch (const FileError&) {
    // The folder cannot be looked into: something is there.
  }
  if (present) return StartupDecision::kContinue;
  // A remembered "use without a handheld" answer skips the question on every later start.
  if (memory != nullptr && UsedWithoutHandheld(*memory)) return StartupDecision::kContinue;
  const std::string text =
      "VEL needs to connect to the Pocket PC to perform an initial\nsyncronization.  Please "
      "ensure that your Pocket PC is connected.\n\nIf you do not wish to do this now please "
      "click the Cancel Button";
  MessageRequest question{text, "Connect to Pocket PC", MsgIcon::kInformation, kMsgOk | kMsgCancel,
                          kMsgOk};
  MsgButton answer = kMsgCancel;
  // Without `memory` the third answer could not be remembered, so only OK and Cancel are offered.
  if (memory == nullptr) {
    answer = ui.ShowMessage(question);
  } else {
    question.text += "\n\nTo work on this computer's pages alone, click \"" +
                     std::string(kUseWithoutHandheld) +
                     "\": VEL starts at once and asks no more until you choose Syncronize.";
    question.buttons |= kMsgOther;
    answer = ui.ShowMessageWithOwnAnswer(question, std::string(kUseWithoutHandheld));
    if (answer == kMsgOther) {
      RememberUsedWithoutHandheld(*memory, true);
      return StartupDecision::kContinue;
    }
  }
  // Cancel, or any answer but OK, ends the program without synchronising.
  if (answer != kMsgOk) return StartupDecision::kTerminate;
  // The synchronisation window is shown before the run starts, and the run's result alone decides
  // whether the program goes on.
  ui.ShowSyncWindow();
  return run_synchronisation() ? StartupDecision::kContinue : StartupDecision::kTerminate;
}

}  // namespace dvel
