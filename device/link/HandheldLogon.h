#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "device/link/DeviceLink.h"
#include "device/link/HandheldProperties.h"
#include "platform/RegistryStore.h"
#include "user/Scramble.h"
#include "user/UserInterface.h"

namespace dvel {

// Reads the handheld's settings record over a connected link into `props`, sets the link's
// prefixes from it and writes its copy "Settings.ppc" into `data_dir` (owner-only, atomically).
// False when the handheld has no settings file: the user has been told ("No VEL") and the link
// has been ended. When the copy cannot be written the link is ended and FileError thrown.
bool ReadHandheldProperties(DeviceLink& link, HandheldProperties& props,
                            const std::filesystem::path& data_dir);

// Asks for the handheld's password when the record requires a logon. `password_edit` is the
// text of the password prompt's edit box, which this prompt does not empty first: it opens with
// what was typed last and keeps what is typed now. True when no logon is needed or the right
// password was given; false after "Incorrect Password" has been shown, or when the user declined
// the prompt (nothing shown), the link ended and the synchronisation window closed either way.
bool CheckHandheldLogon(DeviceLink& link, const HandheldProperties& props,
                        std::string& password_edit, const ScrambleKey& key);

// The desktop copy of the handheld's settings; its presence means the initial synchronisation
// has been done.
std::filesystem::path HandheldSettingsCopy(const std::filesystem::path& data_dir);

enum class StartupDecision { kContinue, kTerminate };

// The first start's third answer: the program is used without a handheld for now.
inline constexpr std::string_view kUseWithoutHandheld = "Use Without a Handheld";

// The main window's show event: when Settings.ppc cannot be opened, offers the initial
// synchronisation and runs it through `run_synchronisation` after showing the synchronisation
// window. kTerminate when the user cancels or the synchronisation fails. With `memory`, the
// question also offers to go on without a handheld, remembers that answer there and is not
// asked while it is remembered (user/WithoutHandheld.h).
StartupDecision CheckInitialSynchronisation(const std::filesystem::path& data_dir,
                                            UserInterface& ui,
                                            const std::function<bool()>& run_synchronisation,
                                            RegistryStore* memory = nullptr);

}  // namespace dvel
