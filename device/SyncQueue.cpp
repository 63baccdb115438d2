/*
 * Saves and loads the queue of updates waiting for the handheld in the page database's
 * synchronisation section, and turns a queue into the bytes of the update file. ReadSyncState
 * reads the version, the queue id and one byte blob, then splits the blob into three
 * length-prefixed fields per update, checking each line with ParseUpdateLine. WriteSyncState
 * writes the same three keys in the same encoding. Both reset the root to the top level, since
 * every key path is built from the top-level section name.
 */
#include "device/SyncQueue.h"

#include <optional>

#include "device/SyncFile.h"
#include "storage/TrsStorage.h"

namespace dvel {
namespace {

constexpr const char* kVersionKey = "Version";
constexpr const char* kQueueKey = "Queue";
constexpr const char* kQueueIdKey = "QueueId";
constexpr int kVersion = 1;

std::string SectionPath(const char* key) {
  return std::string(kSyncStateSection) + "\\" + key;
}

}  // namespace

StoredSyncState ReadSyncState(TrsStorage& database, const std::filesystem::path& database_file) {
  StoredSyncState state;
  database.SetRootSection("");
  state.present = database.SectionExist(std::string(kSyncStateSection));
  if (!state.present) return state;
  // Used only in error messages: the database file's path followed by the section name.
  const std::filesystem::path name = database_file.string() + " " + std::string(kSyncStateSection);
  // A missing version reads as 0, so it fails this check just like an unknown one.
  const int version = database.ReadInteger(SectionPath(kVersionKey), 0);
  if (version != kVersion) {
    throw FileError(name, "the synchronisation state has version " + std::to_string(version) +
                              ", which this program cannot read");
  }
  state.queue_id = database.ReadText(SectionPath(kQueueIdKey), "");
  const std::string path = SectionPath(kQueueKey);
  // The first call's result is taken as the stored length; the blob is then read into a buffer of
  // exactly that size.
  std::string bytes(static_cast<std::size_t>(database.ReadBuffer(path, nullptr, 0)), '\0');
  if (!bytes.empty()) database.ReadBuffer(path, bytes.data(), static_cast<int>(bytes.size()));
  database.SetRootSection("");

  std::size_t pos = 0;
  auto field = [&](std::string& out) {
    const std::size_t start = pos;
    std::size_t length = 0;
    std::size_t digits = 0;
    // At most 9 digits are read, so the length stays below one billion and cannot overflow.
    // Example: "5:hello," gives length 5 with pos stopping on ':'.
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9' && digits < 9) {
      length = length * 10 + static_cast<std::size_t>(bytes[pos++] - '0');
      ++digits;
    }
    // The check subtracts rather than adds, so a huge length cannot wrap around; pos < size is
    // already known here. For "5:hello," pos is 1, 8-1-1=6 ≥ 6, and bytes[7] is ','.
    if (digits == 0 || pos >= bytes.size() || bytes[pos] != ':' ||
        bytes.size() - pos - 1 < length + 1 || bytes[pos + 1 + length] != ',') {
      throw FileError(name, "the queued updates are damaged at offset " + std::to_string(start));
    }
    out.assign(bytes, pos + 1, length);
    pos += length + 2;
  };
  // An empty blob gives an empty queue; a blob that ends partway through a record throws at the
  // first field that runs short.
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    QueuedUpdate q;
    field(q.template_section);
    field(q.page_title);
    field(q.line);
    if (!ParseUpdateLine(q.line)) {
      throw FileError(
          name, "a queued update at offset " + std::to_string(start) + " is not an update line");
    }
    state.queue.push_back(std::move(q));
  }
  return state;
}

void WriteSyncState(TrsStorage& database, const std::string& queue_id,
                    const std::vector<QueuedUpdate>& queue) {
  std::string bytes;
  // Same encoding the reader expects: "abc" is written as "3:abc,".
  auto field = [&bytes](const std::string& text) {
    bytes += std::to_string(text.size());
    bytes += ':';
    bytes += text;
    bytes += ',';
  };
  for (const QueuedUpdate& q : queue) {
    field(q.template_section);
    field(q.page_title);
    field(q.line);
  }
  database.SetRootSection("");
  database.WriteInteger(SectionPath(kVersionKey), kVersion);
  database.WriteText(SectionPath(kQueueIdKey), queue_id);
  database.WriteBuffer(SectionPath(kQueueKey), bytes.data(), static_cast<int>(bytes.size()));
  database.SetRootSection("");
}

std::string UpdateFileBytes(const std::vector<QueuedUpdate>& queue) {
  std::string bytes;
  // Only the update lines go into the file; the section and title stay on the desktop side.
  for (const QueuedUpdate& q : queue) WriteSyncRecord(bytes, q.line);
  return bytes;
}

}  // namespace dvel
