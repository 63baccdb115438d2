#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace dvel {

// Checks the promise every writer of user data makes: whichever step of a save fails, the old
// file stays whole and the failure is reported; wherever the program dies during a save, the
// file is the old one or the new one, whole.
//
// `prepare` puts the old state in place (it runs on the real file system, before every try);
// `save` makes the writer write `file` and returns true when it says it saved, false when it
// reports a failure (an exception counts as reported too). Only the operations on `file` and
// its temporary files are failed or stopped, so a writer may touch other files on the way.
// Adds a test failure for every broken promise.
struct AtomicSaveCheck {
  std::string name;
  std::filesystem::path file;
  std::function<void()> prepare;
  std::function<bool()> save;
  // False for a writer that does not wait for the disk (WriteFileWithoutSync): no sync to fail.
  bool synced = true;
};
void ExpectAtomicSave(const AtomicSaveCheck& check);

// The file's bytes, or nullopt when there is no file.
std::optional<std::string> FileContent(const std::filesystem::path& file);

}  // namespace dvel
