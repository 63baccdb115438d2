#include "platform/LockFile.h"

#include <unistd.h>

#include <charconv>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"

namespace dvel {
namespace {

// A record is one short line; anything longer is not one.
constexpr std::uint64_t kMaxRecordSize = 128;
constexpr Clock::Duration kRecordPoll{20};

template <typename T>
std::optional<T> Digits(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.front() == '-')
    return std::nullopt;
  return value;
}

bool IsProgramName(std::string_view name) {
  if (name.empty() || name.size() > LockFile::kMaxProgramLength) return false;
  for (const char c : name)
    if (c < ' ' || c > '~') return false;
  return true;
}

std::string RecordOfThisProcess(std::string_view program) {
  const long pid = ::getpid();
  const std::optional<unsigned long long> start = ProcessStartTime(pid);
  // Without /proc the record cannot be checked by others: they will not believe it.
  return std::to_string(pid) + " " + std::to_string(start.value_or(0)) + " " +
         std::string(program) + "\n";
}

}  // namespace

std::optional<unsigned long long> ProcessStartTime(long pid) {
  if (pid <= 0) return std::nullopt;
  std::string stat;
  try {
    std::unique_ptr<File> file =
        CurrentFileSystem().Open("/proc/" + std::to_string(pid) + "/stat", OpenOptions{});
    // The file says it is empty; it is read to its end (a few hundred bytes).
    char buffer[512];
    while (stat.size() < 4096) {
      const std::size_t n = file->Read(buffer, sizeof buffer);
      if (n == 0) break;
      stat.append(buffer, n);
    }
  } catch (const FileError&) {
    return std::nullopt;
  }
  // "PID (COMMAND) STATE PPID ...": the command may hold spaces and parentheses, so the fields
  // are counted from the last ")". The start time is field 22, the 20th after the command.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string_view> fields;
  std::string_view rest = std::string_view(stat).substr(close + 1);
  while (fields.size() < 20) {
    const std::size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return Digits<unsigned long long>(fields[19]);
}

std::optional<LockHolder> ReadLockRecord(const std::filesystem::path& file) {
  std::optional<std::string> record;
  try {
    record = ReadFileIfPresent(file, kMaxRecordSize);
  } catch (const FileError&) {
    return std::nullopt;
  }
  // A record being written, or cut short, has no line end yet.
  if (!record || record->empty() || record->back() != '\n') return std::nullopt;
  const std::string_view line = std::string_view(*record).substr(0, record->size() - 1);
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::optional<long> pid = Digits<long>(line.substr(0, first));
  const std::optional<unsigned long long> start =
      Digits<unsigned long long>(line.substr(first + 1, second - first - 1));
  const std::string_view program = line.substr(second + 1);
  if (!pid || *pid <= 0 || !start || *start == 0 || !IsProgramName(program)) return std::nullopt;
  // A process id is given again once its process is gone: the start tells the two apart.
  if (ProcessStartTime(*pid) != start) return std::nullopt;
  return LockHolder{*pid, std::string(program)};
}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    Release();
    file_ = std::move(other.file_);
  }
  return *this;
}

std::optional<LockHolder> LockFile::Take(const std::filesystem::path& file,
                                         std::string_view program, Clock& clock) {
  Release();
  OpenOptions options;
  options.access = FileAccessMode::kReadWrite;
  // Opened without emptying it: the file may hold the record of the process that has the lock.
  // Every write goes to the end, which is the start once the record is emptied.
  options.disposition = FileDisposition::kCreateOrAppend;
  options.follow_symlinks = false;
  std::unique_ptr<File> opened = CurrentFileSystem().Open(file, options);
  if (opened->Info().kind != FileKind::kRegular)
    throw FileError(file, "not a regular file", std::make_error_code(std::errc::invalid_argument));
  const std::string record = RecordOfThisProcess(IsProgramName(program) ? program : "?");
  const Clock::TimePoint until = clock.Now() + kRecordWait;
  for (;;) {
    if (opened->TryLock()) {
      try {
        opened->Truncate(0);
        opened->Write(record);
      } catch (const FileError&) {
        // The lock holds without its record; others are told the holder is not known.
      }
      file_ = std::move(opened);
      return std::nullopt;
    }
    if (std::optional<LockHolder> holder = ReadLockRecord(file)) return holder;
    if (clock.Now() >= until) return LockHolder{};
    clock.Sleep(kRecordPoll);
  }
}

void LockFile::Release() noexcept {
  if (!file_) return;
  // Nothing can be reported from here (a destructor calls it). A record left behind is read only
  // while the next holder has not yet written its own.
  try {
    file_->Truncate(0);
  } catch (...) {
  }
  try {
    file_->Close();
  } catch (...) {
  }
  file_.reset();  // closes the file, and so lets go of the lock, in any case
}

}  // namespace dvel
