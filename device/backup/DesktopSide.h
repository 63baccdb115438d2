#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

namespace dvel {

class TrsStorage;

// The two files of a backup, in the chosen folder or in a safety copy's folder: byte copies of
// the handheld's database and of the desktop's page database.
inline constexpr const char* kHandheldBackupName = "VELDatabase.cdb.backup";
inline constexpr const char* kDesktopBackupName = "VELDatabase.dat.backup";

// The desktop's part in backup, restore and the safety copy: the page database and where the
// program keeps its files.
struct DesktopSide {
  // The page database, active, saving on deactivation and loading on activation (its file
  // back-end reads and writes `database_file`).
  TrsStorage& database;
  std::filesystem::path database_file;  // <data directory>/Data/VELDatabase.dat
  std::filesystem::path data_dir;
  // Called as soon as the page database holds restored pages, before the user is told the
  // restore is complete: everything shown from the old pages (the page view's template and its
  // values, the index) is out of date then. Optional.
  std::function<void()> database_replaced;
};

// A page database on its file back-end (the file it loads and saves); throws
// std::invalid_argument for a storage without one.
DesktopSide DesktopSideOf(TrsStorage& database, const std::filesystem::path& data_dir);

// What a failure of backup, restore or the safety copy says, for a message box (Windows-1252):
// the file and the reason.
std::string FailureText(const std::exception& e);

}  // namespace dvel
