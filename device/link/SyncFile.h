#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "device/link/SyncAction.h"
#include "platform/AtomicFile.h"

namespace dvel {

// The sync files (sync.vel on the handheld, its copy sync.ppc, the update file sync.upd) are a
// plain sequence of records: the text length as decimal digits padded with spaces to 5 bytes,
// the text, and the end mark 0x04.
inline constexpr std::size_t kMaxSyncText = 4095;
// The largest sync file read or made: the handheld's files are below 4 GB (its file size is a
// 32-bit number whose largest value means an error).
inline constexpr std::uint64_t kMaxSyncFileSize = 0xFFFFFFFEu;
// The largest sync file the handheld's agent can write (sync.vel, and its copy sync.ppc): a
// record per record of its database, which holds at most 65,535 records, each at most the
// longest record (its length field, kMaxSyncText bytes of text and the end mark). A larger one is
// refused before it is read or copied.
inline constexpr std::uint64_t kMaxHandheldSyncFileSize = 65535u * (5u + kMaxSyncText + 1u);
inline constexpr char kSyncEndMark = '\x04';
inline constexpr char kSyncFieldSeparator = '\a';

// A sync file that does not hold what its framing promises: a length that is not a number, a
// record that ends before its length, a text longer than the format allows. The run must not
// take such a file for a complete list of records.
class DamagedSyncFileError : public FileError {
 public:
  DamagedSyncFileError(const std::filesystem::path& file, std::size_t offset,
                       const std::string& what)
      : FileError(file, "damaged sync file at offset " + std::to_string(offset) + ": " + what),
        offset_(offset) {}
  std::size_t offset() const { return offset_; }

 private:
  std::size_t offset_;
};

// A text that the framing cannot carry (longer than kMaxSyncText, or holding a zero byte).
class SyncRecordTooLongError : public Error {
 public:
  explicit SyncRecordTooLongError(const std::string& message)
      : Error(ErrorKind::kRefused, message) {}
};

// Reads sync records from the bytes of one file; never reads past them.
class SyncFileReader {
 public:
  SyncFileReader(std::string bytes, std::filesystem::path name)
      : bytes_(std::move(bytes)), name_(std::move(name)) {}
  // Reads the whole file; throws FileError when it cannot be opened or read, or is not a
  // regular file of at most `max_size` bytes (refused before it is read).
  static SyncFileReader Open(const std::filesystem::path& file,
                             std::uint64_t max_size = kMaxSyncFileSize);
  // The same, but nullopt when there is no such file.
  static std::optional<SyncFileReader> OpenIfPresent(const std::filesystem::path& file);

  // The end-of-file state: no byte is left to read.
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  std::size_t offset() const { return pos_; }
  const std::filesystem::path& name() const { return name_; }
  // The whole file as read.
  const std::string& bytes() const { return bytes_; }

 private:
  friend bool ReadSyncRecord(SyncFileReader& in, std::string& text);
  std::string bytes_;
  std::filesystem::path name_;
  std::size_t pos_ = 0;
};

// Reads the next record into `text`: false when no record is left. Bytes between a record's
// text and its end mark are skipped, so the next record starts after the 0x04; a missing end mark
// at the very end of the file is accepted. Throws DamagedSyncFileError (the reader then stands at
// the end) for a length field that is not a number, a text longer than kMaxSyncText, or a
// record that ends before its length.
bool ReadSyncRecord(SyncFileReader& in, std::string& text);

// Appends one framed record to `out`. Throws SyncRecordTooLongError for a text the framing
// cannot carry, before anything is appended.
void WriteSyncRecord(std::string& out, std::string_view text);
std::string FrameSyncRecord(std::string_view text);

// Appends one record to a file, creating it when missing: the file opened for appending, one
// write, closed, as "ab" would. A write that fails part-way is taken back, so the file never
// ends in half a record. Throws FileError.
void AppendSyncRecordToFile(const std::filesystem::path& file, std::string_view text);

// The text of a handheld record line: id, template section, title, synced and changed flags,
// record text (values joined with "|", "~" for an empty value), separated by BEL.
struct HandheldRecordLine {
  int id = 0;  // 0 (or a field that is not a number): the desktop ignores the record
  std::string template_section;
  std::string title;
  bool synced = false;
  bool changed = false;
  std::string text;
};

// Splits a handheld record line the way the handheld's format was defined: leading separators
// are skipped and a run of BELs counts as one separator, so no field can be empty; the text
// ends at the next BEL; a zero byte ends the line. nullopt when fewer than six fields are there.
std::optional<HandheldRecordLine> SplitHandheldRecordLine(std::string_view line);
// Every record of a handheld's sync file (or its desktop copy), read and checked whole before
// the caller acts on any of them. Throws FileError when the file cannot be read or is larger than
// kMaxHandheldSyncFileSize, and
// DamagedSyncFileError for a broken framing or a record with fewer than six fields.
std::vector<HandheldRecordLine> ReadHandheldRecordFile(const std::filesystem::path& file);
// The line for a record. REQUIRES: no field is empty or holds a BEL or a zero byte.
std::string JoinHandheldRecordLine(const HandheldRecordLine& record);

// The decimal number at the start of a field, as the C library's atoi reads it (leading white
// space, a sign, digits up to the first non-digit); 0 when there are no digits, saturated at
// the int range.
int ParseLeadingInt(std::string_view field);

// One line of sync.upd.
struct UpdateLine {
  SyncAction action = SyncAction::kNoAction;
  int id = 0;
  std::string text;  // plain record text (actions 2 and 6)
  std::string template_section;
  std::string title;
};

// "2\a<id>\a<text>\a<template>\a<title>", "6\a0\a..." the same, and "4\a<id>%". Throws
// std::invalid_argument for any other action.
std::string FormatUpdateLine(const UpdateLine& line);
std::string FormatDeleteLine(int id);
// Reads one update line exactly (every BEL separates, so an empty field stays empty); nullopt
// for a line that has none of the three forms.
std::optional<UpdateLine> ParseUpdateLine(std::string_view text);

}  // namespace dvel
