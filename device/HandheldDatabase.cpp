/*
 * Keeps the handheld's records in memory, keyed by id, together with a next-id counter, and reads
 * and writes them as a sync-record file. Load checks as it reads and throws FileError on a bad
 * header, a non-positive or repeated id, or a bad counter. Save rewrites the whole file
 * atomically. Add hands out ids from the counter, and CheckRecordFields tells whether a record can
 * be written as a sync line at all.
 */
#include "device/HandheldDatabase.h"

#include <stdexcept>

#include "device/SyncFile.h"
#include "platform/AtomicFile.h"

namespace dvel {
namespace {

// The header record is this tag followed directly by the counter as decimal digits.
constexpr std::string_view kNextIdTag = "NextId\a";

}  // namespace

// The file is a sequence of sync records: "NextId\a<n>" first, then one handheld record line
// per record.
HandheldDatabase HandheldDatabase::Load(const std::filesystem::path& file) {
  HandheldDatabase db;
  SyncFileReader in = SyncFileReader::Open(file);
  std::string text;
  bool first = true;
  while (ReadSyncRecord(in, text)) {
    if (first) {
      first = false;
      if (!text.starts_with(kNextIdTag)) throw FileError(file, "not a handheld database");
      db.next_id_ = ParseLeadingInt(std::string_view(text).substr(kNextIdTag.size()));
      continue;
    }
    const std::optional<HandheldRecordLine> line = SplitHandheldRecordLine(text);
    if (!line || line->id <= 0 || db.records_.contains(line->id)) {
      throw FileError(file, "broken record at offset " + std::to_string(in.offset()));
    }
    db.records_[line->id] = {line->id,   line->template_section, line->title,
                             line->text, line->synced,           line->changed};
    // The counter is raised past the largest id read. A header of NextId 5 with a record of id 9
    // gives 10, so Add never reuses a stored id.
    if (line->id >= db.next_id_) db.next_id_ = line->id + 1;
  }
  if (db.next_id_ <= 0) throw FileError(file, "broken record counter");
  return db;
}

void HandheldDatabase::Save(const std::filesystem::path& file) const {
  std::string bytes;
  WriteSyncRecord(bytes, std::string(kNextIdTag) + std::to_string(next_id_));
  for (const auto& [id, r] : records_) {
    WriteSyncRecord(bytes, JoinHandheldRecordLine(
                               {id, r.template_section, r.title, r.synced, r.changed, r.text}));
  }
  WriteFileAtomically(file, bytes);
}

HandheldRecord* HandheldDatabase::Find(int id) {
  const auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second;
}

HandheldRecord& HandheldDatabase::Add(HandheldRecord record) {
  // This is a post-increment: the record takes the current counter and the counter moves on by
  // one.
  record.id = next_id_++;
  return records_[record.id] = std::move(record);
}

bool HandheldDatabase::Remove(int id) {
  return records_.erase(id) > 0;
}

void HandheldDatabase::CheckRecordFields(const HandheldRecord& r) {
  for (const std::string* field : {&r.template_section, &r.title, &r.text}) {
    if (field->empty())
      throw std::invalid_argument("a record's template, title and text cannot be empty");
    if (field->find_first_of(std::string_view("\a\0", 2)) != std::string::npos) {
      throw std::invalid_argument("a record field cannot hold a BEL or a zero byte");
    }
  }
  const std::string line = JoinHandheldRecordLine(
      {r.id == 0 ? 2147483647 : r.id, r.template_section, r.title, true, true, r.text});
  if (line.size() > kMaxSyncText) {
    throw std::invalid_argument("the record is too long for a sync file (" +
                                std::to_string(line.size()) + " bytes, at most " +
                                std::to_string(kMaxSyncText) + ")");
  }
}

}  // namespace dvel
