#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace dvel {

// One record of the handheld application's database.
struct HandheldRecord {
  int id = 0;
  std::string template_section;  // e.g. "Blank.sho"
  std::string title;
  std::string text;      // plain record text: values joined with "|", "~" for an empty value
  bool synced = false;   // exchanged with the desktop before
  bool changed = false;  // changed on the handheld since the last exchange
};

// The record counter is at the top of its range: no number is left for a new record.
class HandheldDatabaseFullError : public Error {
 public:
  explicit HandheldDatabaseFullError(const std::string& message)
      : Error(ErrorKind::kRefused, message) {}
};

// A record that cannot travel in a sync file (HandheldDatabase::CheckRecordFields): refused.
class HandheldRecordError : public Error {
 public:
  explicit HandheldRecordError(const std::string& message) : Error(ErrorKind::kRefused, message) {}
};

// The handheld application's database VELDatabase.CDB, as the simulated handheld keeps it.
class HandheldDatabase {
 public:
  // The largest file the store's format reads (its size limit).
  static std::uint64_t MaxFileSize();

  // Throws FileError when the file cannot be read or is not a handheld database. A file of 0
  // bytes is not one: every database the application writes holds its record counter, so an
  // empty file is one whose writing was cut short (a damaged database, never an empty one).
  static HandheldDatabase Load(const std::filesystem::path& file);
  // The same for the bytes of such a file (a backup, a copy over the link); `file` names them
  // in the error.
  static HandheldDatabase FromBytes(std::string_view bytes, const std::filesystem::path& file);
  // Replaces the file atomically; throws FileError. `no_links_below`: the handheld's folder,
  // which the write may not leave through a symbolic link (WriteFileAtomically).
  void Save(const std::filesystem::path& file,
            const std::filesystem::path& no_links_below = {}) const;

  const std::map<int, HandheldRecord>& records() const { return records_; }
  int next_id() const { return next_id_; }

  // What tells the last update file applied from any other (HandheldAgent::Update); saved with
  // the records, so that the records and the mark change together.
  const std::string& applied_update() const { return applied_update_; }
  void set_applied_update(std::string identity) { applied_update_ = std::move(identity); }

  HandheldRecord* Find(int id);
  // Adds a record under a new id of its own and returns it. Throws HandheldDatabaseFullError.
  HandheldRecord& Add(HandheldRecord record);
  bool Remove(int id);

  // Throws HandheldRecordError when the record cannot travel in a sync file: an empty field, a
  // BEL or zero byte in a field, or a line longer than a sync record can hold.
  static void CheckRecordFields(const HandheldRecord& record);

 private:
  std::map<int, HandheldRecord> records_;
  int next_id_ = 1;
  std::string applied_update_;
};

}  // namespace dvel
