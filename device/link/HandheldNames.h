#pragma once

#include <string_view>

namespace dvel {

// The names the desktop and the handheld application agree on.
inline constexpr std::u16string_view kVelProgram = u"vel.exe";
inline constexpr std::u16string_view kSyncProgram = u"VELSync.exe";
inline constexpr std::u16string_view kDatabaseFile = u"VELDatabase.CDB";
inline constexpr std::u16string_view kSyncFile = u"sync.vel";
inline constexpr std::u16string_view kUpdateFile = u"sync.upd";
// The handheld's half of the pairing with a desktop (SyncPairing.h): written by the desktop.
inline constexpr std::u16string_view kPairingFile = u"sync.pair";
inline constexpr std::u16string_view kPropertiesPath = u"\\Windows\\VELProperties.ini";
inline constexpr std::u16string_view kProgramFolderSuffix = u"\\VEL\\Bin\\";
inline constexpr std::u16string_view kDataFolderSuffix = u"\\VEL\\Data";

}  // namespace dvel
