#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace dvel {

// The remote operations the desktop needs from the handheld link, one method per call of the
// handheld's remote API, with the contracts the desktop relies on. A real link or the simulated
// handheld (a folder) stands behind it.
//
// Handheld paths are UTF-16 with backslashes, at most kMaxHandheldPath units (the 128-unit
// buffers of the callers, terminating zero included).

using RapiHandle = std::intptr_t;
inline constexpr RapiHandle kInvalidRapiHandle = -1;
inline constexpr std::size_t kMaxHandheldPath = 127;

// CeCreateFile access, share and disposition values.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kShareRead = 1;
inline constexpr std::uint32_t kShareWrite = 2;
inline constexpr std::uint32_t kCreateAlways = 2;
inline constexpr std::uint32_t kOpenExisting = 3;

// The event that the link set-up signals once the handheld answers.
class RapiEvent {
 public:
  virtual ~RapiEvent() = default;
  // False when the event cannot be waited on at all (the wait fails).
  virtual bool Valid() const { return true; }
  // Polled while waiting: must be cheap and free of side effects.
  virtual bool Signalled() = 0;
};

// The initialisation record: the caller fills `size`; the call fills `event` and `result`.
struct RapiInitRecord {
  std::uint32_t size = 0;
  std::shared_ptr<RapiEvent> event;
  std::int32_t result = 0;
};
inline constexpr std::uint32_t kRapiInitRecordSize = 12;

class RapiTransport {
 public:
  virtual ~RapiTransport() = default;

  // CeRapiInitEx: a negative result is a failure; otherwise `init.event` is signalled when the
  // link is up.
  virtual std::int32_t InitEx(RapiInitRecord& init) = 0;
  // CeRapiUninit: ends the link and closes every handle still open.
  virtual std::int32_t Uninit() = 0;

  // CeCreateFile: a handle, or kInvalidRapiHandle when the file cannot be opened or created
  // (also for a path the handheld refuses).
  virtual RapiHandle CreateFile(const std::u16string& path, std::uint32_t access,
                                std::uint32_t share, std::uint32_t disposition) = 0;
  // CeReadFile: reads up to `count` bytes; `*read` is 0 at the end of the file.
  virtual bool ReadFile(RapiHandle handle, void* buffer, std::uint32_t count,
                        std::uint32_t* read) = 0;
  // CeWriteFile.
  virtual bool WriteFile(RapiHandle handle, const void* buffer, std::uint32_t count,
                         std::uint32_t* written) = 0;
  // CeGetFileSize: the size in bytes, 0xFFFFFFFF for a bad handle.
  virtual std::uint32_t GetFileSize(RapiHandle handle) = 0;
  // CeCloseHandle.
  virtual bool CloseHandle(RapiHandle handle) = 0;
  // CeDeleteFile.
  virtual bool DeleteFile(const std::u16string& path) = 0;
  // CeCreateProcess: starts `application` with `command_line` (nullopt: no command line at
  // all, which differs from an empty one). The desktop never waits for the process.
  virtual bool CreateProcess(const std::u16string& application,
                             const std::optional<std::u16string>& command_line) = 0;
};

}  // namespace dvel
