/*
 * Converts between the record store's bytes and a map of HandheldRecord keyed by id. FromBytes
 * decodes the tree, borrows a TrsStorage for value conversions, reads the counter and update mark
 * from the top-level keys, makes a record for each top-level section named by a decimal id, then
 * assigns every key to its record in one pass. Save builds sections and keys in the store's order
 * and replaces the file atomically. Add hands out ids from next_id_, which loading keeps above
 * every stored id, and CheckRecordFields tests a record against the sync file's limits.
 */
#include "device/link/HandheldDatabase.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "device/link/SyncFile.h"
#include "platform/AtomicFile.h"
#include "storage/BinFormat.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

// Accepts one to nine digits without a leading zero, so the id is at least 1 and cannot overflow
// an int: "12" gives 12, "012", "0" and "1a" give nullopt.
std::optional<int> ParseId(std::u16string_view name) {
  if (name.empty() || name.size() > 9 || name.front() == u'0') return std::nullopt;
  int id = 0;
  for (const char16_t c : name) {
    if (c < u'0' || c > u'9') return std::nullopt;
    id = id * 10 + (c - u'0');
  }
  return id;
}

// kOther marks keys that are read past; Save writes only the five known keys, so such keys are not
// kept.
enum class RecordKey { kTemplate, kTitle, kText, kSynced, kChanged, kOther };

// The store matches key names without regard to case; the exact names come first.
RecordKey RecordKeyOf(std::u16string_view name) {
  static constexpr std::pair<std::u16string_view, RecordKey> kKeys[] = {
      {u"Template", RecordKey::kTemplate}, {u"Title", RecordKey::kTitle},
      {u"Text", RecordKey::kText},         {u"Synced", RecordKey::kSynced},
      {u"Changed", RecordKey::kChanged},
  };
  for (const auto& [known, which] : kKeys)
    if (name == known) return which;
  for (const auto& [known, which] : kKeys)
    if (SameName(name, known)) return which;
  return RecordKey::kOther;
}

}  // namespace

// A record store file (RS03): a top-level section per record, named by its decimal id, with the
// keys "Template", "Title", "Text", "Synced" and "Changed"; the top-level keys "NextId" and,
// once an update file was applied, "AppliedUpdate".
// The file is read and written as the record store's format directly, in one pass over its
// sections and keys: going through the tree's lookups, a key at a time, grew faster than the
// records.
std::uint64_t HandheldDatabase::MaxFileSize() {
  // The same limit Load passes to ReadWholeFile.
  return kMaxBinFileSize;
}

HandheldDatabase HandheldDatabase::Load(const std::filesystem::path& file) {
  // Anything other than a regular file is refused before any bytes are read.
  if (CurrentFileSystem().Info(file).kind != FileKind::kRegular)
    throw FileError(file, "cannot open the file");
  return FromBytes(ReadWholeFile(file, kMaxBinFileSize), file);
}

HandheldDatabase HandheldDatabase::FromBytes(std::string_view bytes,
                                             const std::filesystem::path& file) {
  if (bytes.empty()) {
    throw FileError(file,
                    "the file is empty: a handheld database holds at least its record counter, "
                    "so this one is damaged");
  }
  HandheldDatabase db;
  try {
    BinTree content = DecodeBinTree(std::string(bytes), file);
    TrsStorage reader;  // only lends its value conversions
    reader.LoadTree(std::move(content.Tree), content.InOrder);
    const TrsTree& tree = reader.Tree();
    TrsKeyWrapper& value = reader.KeyWrapper();
    // Top-level keys are matched without regard to case; if a name appears twice, the later key's
    // value wins.
    for (int k = 0; k < tree.KeyCount(); ++k) {
      if (tree.KeySectionId(k) == 0 && SameName(tree.KeyName(k), u"NextId")) {
        value.SetKey(k);
        db.next_id_ = value.GetAsInteger();
      } else if (tree.KeySectionId(k) == 0 && SameName(tree.KeyName(k), u"AppliedUpdate")) {
        value.SetKey(k);
        db.applied_update_ = WideToNarrow(value.GetAsString());
      }
    }
    std::unordered_map<int, HandheldRecord*> by_section;
    // Only top-level sections are records; nested ones are skipped. Any other top-level section
    // fails the whole load, and two sections with the same id share one record.
    for (int i = 0; i < tree.SectionCount(); ++i) {
      const TrsSectionView item = tree.Section(i);
      if (item.ParentId != 0) continue;
      const std::optional<int> id = ParseId(item.Name);
      if (!id)
        throw FileError(file, "a section that is not a record: " + WideToDisplayUtf8(item.Name));
      HandheldRecord& r = db.records_[*id];
      r.id = *id;
      by_section[item.Id] = &r;
    }
    // Raises the counter past the highest id so Add never reuses one: NextId 5 with record 9
    // becomes 10.
    for (const auto& [id, r] : db.records_) {
      if (id >= db.next_id_) db.next_id_ = id + 1;
    }
    // Keys outside record sections, the top-level ones included, are not found in by_section and
    // are skipped.
    for (int k = 0; k < tree.KeyCount(); ++k) {
      const auto it = by_section.find(tree.KeySectionId(k));
      if (it == by_section.end()) continue;
      HandheldRecord& r = *it->second;
      value.SetKey(k);
      switch (RecordKeyOf(tree.KeyName(k))) {
        case RecordKey::kTemplate:
          r.template_section = WideToNarrow(value.GetAsString());
          break;
        case RecordKey::kTitle:
          r.title = WideToNarrow(value.GetAsString());
          break;
        case RecordKey::kText:
          r.text = WideToNarrow(value.GetAsString());
          break;
        case RecordKey::kSynced:
          r.synced = value.GetAsBoolean();
          break;
        case RecordKey::kChanged:
          r.changed = value.GetAsBoolean();
          break;
        case RecordKey::kOther:
          break;
      }
    }
    value.SetKey(-1);
  } catch (const FileError&) {
    throw;
  } catch (const std::exception& e) {
    throw FileError(file, std::string("not a handheld database: ") + e.what());
  }
  // Only reachable when there are no records and the stored NextId is zero or below, since any
  // record lifts the counter to at least 2.
  if (db.next_id_ <= 0) throw FileError(file, "broken record counter");
  return db;
}

// RS03, in the store's own order: a section per record in the order of the decimal names (the
// order the store compares names in, since they are digits without leading zeros), each with its
// keys in name order.
void HandheldDatabase::Save(const std::filesystem::path& file,
                            const std::filesystem::path& no_links_below) const {
  // Sorted as strings, not numbers: record 10 comes before record 9 because "10" < "9".
  std::vector<std::pair<std::string, const HandheldRecord*>> named;
  named.reserve(records_.size());
  for (const auto& [id, r] : records_) named.emplace_back(std::to_string(id), &r);
  std::sort(named.begin(), named.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  auto text_key = [](const char16_t* name, int section, const std::string& text) {
    TrsKeyItem key{name, section, {}};
    key.Value.KeyType = ktString;
    key.Value.Text = NarrowToWide(text);
    return key;
  };
  auto flag_key = [](const char16_t* name, int section, bool flag) {
    TrsKeyItem key{name, section, {}};
    key.Value.KeyType = ktBoolean;
    // A boolean is stored as all bits set for true and zero for false.
    key.Value.Set<std::uint32_t>(flag ? 0xFFFFFFFFu : 0u);
    return key;
  };
  std::vector<TrsSectionItem> sections;
  std::vector<TrsKeyItem> keys;
  sections.reserve(named.size());
  // Five keys per record plus at most two top-level keys.
  keys.reserve(named.size() * 5 + 2);
  // Top-level keys in name order too.
  if (!applied_update_.empty()) keys.push_back(text_key(u"AppliedUpdate", 0, applied_update_));
  TrsKeyItem counter{u"NextId", 0, {}};
  counter.Value.KeyType = ktInteger;
  counter.Value.Set<std::int32_t>(next_id_);
  keys.push_back(std::move(counter));
  // Section ids count from 1 in sorted order, 0 being the top level; they are not the record ids,
  // which live in the section names.
  int section = 0;
  for (const auto& [name, r] : named) {
    ++section;
    sections.push_back({Utf8ToWide(name), section, 0});
    keys.push_back(flag_key(u"Changed", section, r->changed));
    keys.push_back(flag_key(u"Synced", section, r->synced));
    keys.push_back(text_key(u"Template", section, r->template_section));
    keys.push_back(text_key(u"Text", section, r->text));
    keys.push_back(text_key(u"Title", section, r->title));
  }
  try {
    WriteFileAtomically(file, EncodeBinData(VectorBinSource(sections, keys), true, file),
                        FileAccess::kNormal, no_links_below);
  } catch (const FileError&) {
    throw;
  } catch (const std::exception& e) {
    throw FileError(file, e.what());
  }
}

HandheldRecord* HandheldDatabase::Find(int id) {
  const auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second;
}

HandheldRecord& HandheldDatabase::Add(HandheldRecord record) {
  // Refusing at INT_MAX keeps next_id_++ from overflowing; whatever id the caller put in the
  // record is replaced.
  if (next_id_ == INT_MAX)
    throw HandheldDatabaseFullError(
        "the handheld database has no record number left for a new record");
  record.id = next_id_++;
  // The returned reference stays valid until the record is removed, since map nodes do not move.
  return records_[record.id] = std::move(record);
}

// The counter is not lowered, so a removed id is never handed out again by this database.
bool HandheldDatabase::Remove(int id) {
  return records_.erase(id) > 0;
}

void HandheldDatabase::CheckRecordFields(const HandheldRecord& r) {
  for (const std::string* field : {&r.template_section, &r.title, &r.text}) {
    if (field->empty())
      throw HandheldRecordError("a record's template, title and text cannot be empty");
    // The explicit length keeps the zero byte in the search set; the literal alone would end at
    // it.
    if (field->find_first_of(std::string_view("\a\0", 2)) != std::string::npos) {
      throw HandheldRecordError("a record field cannot hold a BEL or a zero byte");
    }
  }
  // A record not yet added (id 0) is measured with a ten-digit id, as long as any id Add can give,
  // so it passes wherever it lands.
  const std::string line = JoinHandheldRecordLine(
      {r.id == 0 ? 2147483647 : r.id, r.template_section, r.title, true, true, r.text});
  if (line.size() > kMaxSyncText) {
    throw HandheldRecordError("the record is too long for a sync file (" +
                              std::to_string(line.size()) + " bytes, at most " +
                              std::to_string(kMaxSyncText) + ")");
  }
}

}  // namespace dvel
