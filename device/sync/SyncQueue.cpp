/*
 * Stores and restores the synchronisation state in the page database's kSyncStateSection.
 * WriteSyncState encodes the queued updates and renamed records as length-prefixed fields and
 * writes them with the version, queue id and pairing. ReadSyncState checks the version and decodes
 * the same fields in the same order, throwing FileError on any record it cannot trust.
 * UpdateFileBytes turns a queue into the update file's sync records. Both read and write reset the
 * root section to the top level before touching keys and again when done.
 */
#include "device/sync/SyncQueue.h"

#include <optional>

#include "device/link/SyncFile.h"
#include "device/sync/LengthFields.h"
#include "storage/TrsStorage.h"

namespace dvel {
namespace {

constexpr const char* kVersionKey = "Version";
constexpr const char* kQueueKey = "Queue";
constexpr const char* kQueueIdKey = "QueueId";
constexpr const char* kPairingKey = "Pairing";
constexpr const char* kRenamedKey = "Renamed";
constexpr int kVersion = 1;

std::string SectionPath(const char* key) {
  return std::string(kSyncStateSection) + "\\" + key;
}

std::string ReadBytes(TrsStorage& database, const char* key) {
  const std::string path = SectionPath(key);
  // The first call, with no buffer, gives the size to allocate; the second fills it, and is
  // skipped when that size is zero.
  std::string bytes(static_cast<std::size_t>(database.ReadBuffer(path, nullptr, 0)), '\0');
  if (!bytes.empty()) database.ReadBuffer(path, bytes.data(), static_cast<int>(bytes.size()));
  return bytes;
}

}  // namespace

StoredSyncState ReadSyncState(TrsStorage& database, const std::filesystem::path& database_file) {
  StoredSyncState state;
  database.SetRootSection("");
  state.present = database.SectionExist(std::string(kSyncStateSection));
  if (!state.present) return state;
  const std::filesystem::path name = database_file.string() + " " + std::string(kSyncStateSection);
  // A missing version reads as 0, so it fails like any other unknown version.
  const int version = database.ReadInteger(SectionPath(kVersionKey), 0);
  if (version != kVersion) {
    throw FileError(name, "the synchronisation state has version " + std::to_string(version) +
                              ", which this program cannot read");
  }
  state.queue_id = database.ReadText(SectionPath(kQueueIdKey), "");
  state.pairing = database.ReadText(SectionPath(kPairingKey), "");
  const std::string queue = ReadBytes(database, kQueueKey);
  const std::string renamed = ReadBytes(database, kRenamedKey);
  database.SetRootSection("");

  // Each record is three fields in the order WriteSyncState adds them. A record that does not
  // parse as an update line stops the read and reports its offset.
  LengthFieldReader in(queue, name, "the queued updates");
  while (!in.AtEnd()) {
    const std::size_t start = in.pos();
    QueuedUpdate q;
    q.template_section = in.Next();
    q.page_title = in.Next();
    q.line = in.Next();
    if (!ParseUpdateLine(q.line)) {
      throw FileError(
          name, "a queued update at offset " + std::to_string(start) + " is not an update line");
    }
    state.queue.push_back(std::move(q));
  }
  LengthFieldReader names(renamed, name, "the renamed records");
  while (!names.AtEnd()) {
    const std::size_t start = names.pos();
    RenamedRecord r;
    r.template_section = names.Next();
    const std::string id = names.Next();
    r.handheld_title = names.Next();
    r.desktop_title = names.Next();
    // At most 9 digits keeps std::stoi inside int (999999999 fits). Both "0" and a non-number give
    // 0, which the check below rejects as damaged.
    const bool number =
        !id.empty() && id.size() <= 9 && id.find_first_not_of("0123456789") == std::string::npos;
    r.id = number ? std::stoi(id) : 0;
    if (r.id <= 0 || r.template_section.empty() || r.handheld_title.empty() ||
        r.desktop_title.empty()) {
      throw FileError(name, "a renamed record at offset " + std::to_string(start) + " is damaged");
    }
    state.renamed.push_back(std::move(r));
  }
  return state;
}

void WriteSyncState(TrsStorage& database, const StoredSyncState& state) {
  std::string queue;
  for (const QueuedUpdate& q : state.queue) {
    AddLengthField(queue, q.template_section);
    AddLengthField(queue, q.page_title);
    AddLengthField(queue, q.line);
  }
  std::string renamed;
  for (const RenamedRecord& r : state.renamed) {
    AddLengthField(renamed, r.template_section);
    AddLengthField(renamed, std::to_string(r.id));
    AddLengthField(renamed, r.handheld_title);
    AddLengthField(renamed, r.desktop_title);
  }
  database.SetRootSection("");
  database.WriteInteger(SectionPath(kVersionKey), kVersion);
  database.WriteText(SectionPath(kQueueIdKey), state.queue_id);
  database.WriteText(SectionPath(kPairingKey), state.pairing);
  database.WriteBuffer(SectionPath(kQueueKey), queue.data(), static_cast<int>(queue.size()));
  const std::string renamed_path = SectionPath(kRenamedKey);
  // The queue is written even when empty, but an empty Renamed list deletes the key, so the bytes
  // of an earlier list cannot survive.
  if (!renamed.empty()) {
    database.WriteBuffer(renamed_path, renamed.data(), static_cast<int>(renamed.size()));
  } else if (database.KeyExist(TrsPath(renamed_path))) {
    database.KeyDelete(TrsPath(renamed_path));
  }
  database.SetRootSection("");
}

std::string UpdateFileBytes(const std::vector<QueuedUpdate>& queue) {
  std::string bytes;
  // Delete lines that belong to no page are sent too; only the line itself goes into the file.
  for (const QueuedUpdate& q : queue) WriteSyncRecord(bytes, q.line);
  return bytes;
}

}  // namespace dvel
