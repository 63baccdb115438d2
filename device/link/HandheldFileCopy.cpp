/*
 * Copies whole files to and from the handheld through RapiTransport, turning each shortfall into a
 * HandheldCopyError with a readable message. ReadWholeHandheldFile reads exactly the size the
 * handheld reports. WriteAndCheck writes a file and reads it back through ReadWholeHandheldFile to
 * compare. ReplaceHandheldFile uses it and on failure calls PutBackHandheldFile to restore the
 * previous content, or delete the file when there was none, reporting which outcome came about.
 * HandleCloser closes every handle on each path, throws included.
 */
#include "device/link/HandheldFileCopy.h"

#include <algorithm>

#include "storage/rsUtils.h"
#include "user/DisplayText.h"

namespace dvel {
namespace {

// GetFileSize's all-ones value; a size equal to it is unreadable, and no file can be written at or
// above it.
constexpr std::uint32_t kBadSize = 0xFFFFFFFFu;

std::string CountText(std::size_t done, std::size_t total) {
  return std::to_string(done) + " of " + std::to_string(total) + " bytes";
}

// Closes in its destructor so a throw mid-transfer does not leave the handle open; not copyable,
// so it closes only once.
class HandleCloser {
 public:
  HandleCloser(RapiTransport& t, RapiHandle h) : t_(t), h_(h) {}
  ~HandleCloser() { t_.CloseHandle(h_); }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;

 private:
  RapiTransport& t_;
  RapiHandle h_;
};

enum class WriteResult { kWritten, kNotCreated };

// Writes the whole file and reads it back; HandheldCopyError when either falls short.
WriteResult WriteAndCheck(RapiTransport& t, const std::u16string& path, std::string_view data) {
  // A length of 4294967295 or more cannot travel as a 32-bit count, and equal to kBadSize it would
  // read back as unreadable.
  if (data.size() >= kBadSize) {
    throw HandheldCopyError("\"" + HandheldPathText(path) + "\" cannot hold " +
                            std::to_string(data.size()) + " bytes");
  }
  const auto size = static_cast<std::uint32_t>(data.size());
  {
    const RapiHandle h = t.CreateFile(path, kGenericWrite, kShareRead, kCreateAlways);
    if (h == kInvalidRapiHandle) return WriteResult::kNotCreated;
    HandleCloser closer(t, h);
    std::uint32_t done = 0;
    while (done < size) {
      std::uint32_t written = 0;
      const bool ok = t.WriteFile(h, data.data() + done, size - done, &written);
      // A write that reports no progress is a failure rather than an endless loop.
      done += std::min(written, size - done);
      if (!ok || written == 0) {
        throw HandheldCopyError("\"" + HandheldPathText(path) +
                                "\" could not be written in full (" + CountText(done, size) + ")");
      }
    }
  }
  // Reading back with max_size equal to the data length makes a file that grew throw from the size
  // check.
  std::optional<std::string> back = ReadWholeHandheldFile(t, path, data.size());
  if (!back || *back != data) {
    throw HandheldCopyError("\"" + HandheldPathText(path) +
                            "\" did not read back as it was written");
  }
  return WriteResult::kWritten;
}

}  // namespace

std::string HandheldPathText(const std::u16string& path) {
  return DisplayText(WideToDisplayUtf8(path));
}

std::optional<std::string> ReadWholeHandheldFile(RapiTransport& t, const std::u16string& path,
                                                 std::uint64_t max_size) {
  const RapiHandle h = t.CreateFile(path, kGenericRead, kShareRead, kOpenExisting);
  if (h == kInvalidRapiHandle) return std::nullopt;
  HandleCloser closer(t, h);
  const std::uint32_t size = t.GetFileSize(h);
  // Unlike DeviceLink's reader, an unreadable size is an error here, not a skipped check.
  if (size == kBadSize) {
    throw HandheldCopyError("the size of \"" + HandheldPathText(path) + "\" cannot be read");
  }
  if (size > max_size) {
    throw HandheldCopyError("\"" + HandheldPathText(path) + "\" has " + std::to_string(size) +
                            " bytes, more than the " + std::to_string(max_size) +
                            " its format can hold, so it was not copied");
  }
  std::string data(size, '\0');
  std::uint32_t done = 0;
  while (done < size) {
    std::uint32_t got = 0;
    const bool ok = t.ReadFile(h, data.data() + done, size - done, &got);
    done += std::min(got, size - done);
    // A zero read before the reported size is reached means the file was shorter, and fails rather
    // than returning truncated bytes.
    if (!ok || got == 0) {
      throw HandheldCopyError("\"" + HandheldPathText(path) + "\" could not be read in full (" +
                              CountText(done, size) + ")");
    }
  }
  return data;
}

std::string PutBackHandheldFile(RapiTransport& t, const std::u16string& path,
                                const std::optional<std::string>& previous) {
  // No previous content means the file did not exist: it is deleted and then reopened to prove it
  // is gone. An empty result means success.
  if (!previous) {
    t.DeleteFile(path);
    if (const RapiHandle h = t.CreateFile(path, kGenericRead, kShareRead, kOpenExisting);
        h != kInvalidRapiHandle) {
      t.CloseHandle(h);
      return "\"" + HandheldPathText(path) + "\" could not be deleted";
    }
    return {};
  }
  try {
    if (WriteAndCheck(t, path, *previous) == WriteResult::kNotCreated) {
      return "\"" + HandheldPathText(path) + "\" could not be opened for writing";
    }
  } catch (const HandheldCopyError& e) {
    return e.what();
  }
  return {};
}

HandheldReplaceResult ReplaceHandheldFile(RapiTransport& t, const std::u16string& path,
                                          std::string_view data,
                                          const std::optional<std::string>& previous) {
  try {
    // Nothing was created, so there is nothing to put back.
    if (WriteAndCheck(t, path, data) == WriteResult::kNotCreated) {
      return {HandheldReplace::kNotCreated, {}, {}};
    }
    return {HandheldReplace::kReplaced, {}, {}};
  } catch (const HandheldCopyError& e) {
    // Only a HandheldCopyError triggers the restore; kPutBack when it worked, kDamaged when it did
    // not, each carrying both messages.
    std::string put_back = PutBackHandheldFile(t, path, previous);
    const HandheldReplace outcome =
        put_back.empty() ? HandheldReplace::kPutBack : HandheldReplace::kDamaged;
    return {outcome, e.what(), std::move(put_back)};
  }
}

}  // namespace dvel
