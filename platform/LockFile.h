#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace dvel {

// Who holds a lock, as its holder's record says.
struct LockHolder {
  long pid = 0;         // 0: not known
  std::string program;  // "dvel", "velctl page set"; empty when not known

  bool Known() const { return pid > 0; }
};

// The exclusive advisory lock (flock) of a lock file, held by one open of the file at a time.
// The kernel lets go of it when its holder closes the file or its process ends, killed or not,
// so a lock left by a process that died is no lock.
//
// flock cannot tell who holds a lock, so the holder writes a record into the file:
// "PID STARTTIME PROGRAM\n", STARTTIME being the process's start as /proc/PID/stat gives it. A
// record is believed only while the lock is held and the process it names is alive and started
// at that time: the record of a holder that died (which stays in the file until the next holder
// writes its own) is never taken for the holder, even once its process id has been given to
// another process.
class LockFile {
 public:
  LockFile() = default;
  ~LockFile() { Release(); }
  LockFile(LockFile&&) noexcept = default;
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Takes the lock of `file`, made when missing, for this process, naming it `program` (printable
  // ASCII, at most kMaxProgramLength characters). nullopt: this object holds the lock now.
  // Otherwise the holder; while the holder has not written its record yet (it has just taken the
  // lock) the file is read again for a moment, on `clock`, before the holder is given as not
  // known. Throws FileError when the file cannot be made, opened or locked, and for a file that
  // is not a regular file (a symbolic link is not followed).
  std::optional<LockHolder> Take(const std::filesystem::path& file, std::string_view program,
                                 Clock& clock);
  bool Held() const { return file_ != nullptr; }
  // Empties the record and lets go of the lock; nothing is reported.
  void Release() noexcept;

  static constexpr std::size_t kMaxProgramLength = 64;
  // How long a holder that has not written its record is waited for.
  static constexpr Clock::Duration kRecordWait{1000};

 private:
  std::unique_ptr<File> file_;
};

// The holder the record of `file` names, when the record is whole and its process alive, and
// started when the record says; nullopt otherwise (no file, an empty or broken record, a process
// that is gone). Says nothing about whether the lock is held.
std::optional<LockHolder> ReadLockRecord(const std::filesystem::path& file);

// When the process `pid` started, in the system's clock ticks since boot (/proc/PID/stat);
// nullopt when there is no such process or it cannot be read.
std::optional<unsigned long long> ProcessStartTime(long pid);

}  // namespace dvel
