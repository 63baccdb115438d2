#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "device/link/RapiTransport.h"
#include "platform/Error.h"

namespace dvel {

// A whole handheld file could not be copied: a read or write that failed or came up short, or
// a file that did not read back as it was written. what() names the handheld file and says how
// far the copy got, in Windows-1252 for a message box.
class HandheldCopyError : public Error {
 public:
  explicit HandheldCopyError(const std::string& message) : Error(ErrorKind::kFile, message) {}
};

// Whole handheld files over a connected link, copied as opaque bytes with every count checked.
// The handheld has no rename, so a replaced file is read back and, when it is not what was
// written, put back from the copy its caller took just before.

// The whole file, read with one read of the size the handheld gives (repeated only while a
// read comes up short but makes progress). nullopt when it cannot be opened; HandheldCopyError
// when it opened but could not be read in full, or is larger than `max_size` (the largest file
// its format can hold: refused before anything is read).
std::optional<std::string> ReadWholeHandheldFile(RapiTransport& transport,
                                                 const std::u16string& path,
                                                 std::uint64_t max_size);

enum class HandheldReplace {
  kReplaced,    // the file holds `data`, read back and compared
  kNotCreated,  // the file could not be created: nothing was changed
  kPutBack,     // writing failed; the file is as it was before (`error` says what failed)
  kDamaged,     // writing failed and so did putting it back (`error`, `put_back_error`)
};

struct HandheldReplaceResult {
  HandheldReplace outcome = HandheldReplace::kReplaced;
  std::string error;
  std::string put_back_error;
};

// Replaces the handheld file with `data` (write access, read sharing, create-always) and reads
// it back. When that fails part-way the file is put back to `previous`, its content just before
// (nullopt: there was no file, so the failed one is deleted).
HandheldReplaceResult ReplaceHandheldFile(RapiTransport& transport, const std::u16string& path,
                                          std::string_view data,
                                          const std::optional<std::string>& previous);

// Puts the handheld file back to `previous` (nullopt: deletes it), checked like a replacement.
// Returns an empty text, or what failed.
std::string PutBackHandheldFile(RapiTransport& transport, const std::u16string& path,
                                const std::optional<std::string>& previous);

// A handheld path for a message box (characters Windows-1252 lacks become "?").
std::string HandheldPathText(const std::u16string& path);

}  // namespace dvel
