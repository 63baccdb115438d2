#pragma once

#include <map>
#include <optional>
#include <string>

#include "device/link/RapiTransport.h"

namespace dvel {

// Passes every call on, and breaks the copies of one handheld file on purpose: reads or writes
// through the next `handles` handles opened on it stop after `after` bytes (the call that
// reaches the limit transfers only what fits, the next one fails), or a write arrives with its
// first byte changed while reporting success.
class FaultyTransport final : public RapiTransport {
 public:
  enum class Kind { kStopAfter, kCorrupt };
  struct Fault {
    std::u16string file;  // the path ends with this name
    Kind kind = Kind::kStopAfter;
    std::uint32_t after = 0;
    int handles = 1;
  };

  explicit FaultyTransport(RapiTransport& inner) : inner_(inner) {}

  std::optional<Fault> read_fault;
  std::optional<Fault> write_fault;

  std::int32_t InitEx(RapiInitRecord& init) override { return inner_.InitEx(init); }
  std::int32_t Uninit() override { return inner_.Uninit(); }
  RapiHandle CreateFile(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                        std::uint32_t disposition) override {
    const RapiHandle h = inner_.CreateFile(path, access, share, disposition);
    if (h == kInvalidRapiHandle) return h;
    std::optional<Fault>& fault = (access & kGenericWrite) ? write_fault : read_fault;
    if (fault && fault->handles > 0 && path.ends_with(fault->file)) {
      --fault->handles;
      broken_[h] = {*fault, 0};
    }
    return h;
  }
  bool ReadFile(RapiHandle h, void* buffer, std::uint32_t count, std::uint32_t* read) override {
    const auto it = broken_.find(h);
    if (it == broken_.end()) return inner_.ReadFile(h, buffer, count, read);
    return Limited(it->second, count, read, [&](std::uint32_t n, std::uint32_t* done) {
      return inner_.ReadFile(h, buffer, n, done);
    });
  }
  bool WriteFile(RapiHandle h, const void* buffer, std::uint32_t count,
                 std::uint32_t* written) override {
    const auto it = broken_.find(h);
    if (it == broken_.end()) return inner_.WriteFile(h, buffer, count, written);
    if (it->second.fault.kind == Kind::kCorrupt) {
      std::string changed(static_cast<const char*>(buffer), count);
      if (!changed.empty()) changed[0] = static_cast<char>(changed[0] ^ 0x55);
      return inner_.WriteFile(h, changed.data(), count, written);
    }
    return Limited(it->second, count, written, [&](std::uint32_t n, std::uint32_t* done) {
      return inner_.WriteFile(h, buffer, n, done);
    });
  }
  std::uint32_t GetFileSize(RapiHandle h) override { return inner_.GetFileSize(h); }
  bool CloseHandle(RapiHandle h) override {
    broken_.erase(h);
    return inner_.CloseHandle(h);
  }
  bool DeleteFile(const std::u16string& path) override { return inner_.DeleteFile(path); }
  bool CreateProcess(const std::u16string& application,
                     const std::optional<std::u16string>& command_line) override {
    return inner_.CreateProcess(application, command_line);
  }

 private:
  struct Broken {
    Fault fault;
    std::uint32_t done;
  };

  template <typename Call>
  static bool Limited(Broken& b, std::uint32_t count, std::uint32_t* moved, Call call) {
    *moved = 0;
    const std::uint32_t left = b.fault.after - b.done;
    if (left == 0) return false;
    const bool ok = call(std::min(count, left), moved);
    b.done += *moved;
    return ok;
  }

  RapiTransport& inner_;
  std::map<RapiHandle, Broken> broken_;
};

}  // namespace dvel
