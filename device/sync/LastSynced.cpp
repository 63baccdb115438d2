/*
 * Keeps in the page database the record text each page last had on both sides, as one value of
 * length-field triples. Read loads it into a map keyed by template section and mapped title;
 * Remember, Forget and KeepOnly change the map; Write replaces the stored value from it. Versions
 * and Write both follow the map's key order.
 */
#include "device/sync/LastSynced.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "device/sync/LengthFields.h"
#include "device/sync/SyncQueue.h"
#include "pages/PageRecord.h"
#include "platform/Error.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

std::string ValuePath() {
  return std::string(kSyncStateSection) + "\\" + std::string(kLastSyncedKey);
}

}  // namespace

bool LastSynced::KeyLess::operator()(const Key& a, const Key& b) const {
  // Orders by template section, then by the title's mapped section name, both through
  // CompareNames, so titles that map to names it finds equal share one entry.
  if (const int t = CompareNames(a.template_section, b.template_section); t != 0) return t < 0;
  return CompareNames(a.section, b.section) < 0;
}

LastSynced::Key LastSynced::KeyOf(std::string_view template_section, std::string_view title) {
  return {NarrowToWide(template_section), NarrowToWide(MapSectionName(title))};
}

LastSynced LastSynced::Read(TrsStorage& database) {
  LastSynced versions;
  database.SetRootSection("");
  const std::string path = ValuePath();
  // The first call's result sizes the buffer; a negative result is clamped to zero, which leaves
  // no versions.
  std::string bytes(static_cast<std::size_t>(std::max(0, database.ReadBuffer(path, nullptr, 0))),
                    '\0');
  if (!bytes.empty()) database.ReadBuffer(path, bytes.data(), static_cast<int>(bytes.size()));
  database.SetRootSection("");
  const std::filesystem::path name{std::string(kSyncStateSection)};
  // Any exception while reading drops every entry read so far, so a value damaged part-way never
  // gives a partial set.
  try {
    LengthFieldReader in(bytes, name, "the last synchronised versions");
    while (!in.AtEnd()) {
      std::string tmpl = in.Next();
      std::string title = in.Next();
      std::string text = in.Next();
      // A triple with an empty template or title is skipped; the rest of the value is still read.
      if (tmpl.empty() || title.empty()) continue;
      versions.Remember(tmpl, title, text);
    }
  } catch (const std::exception&) {
    // Only a help to spare the user a question: without it the pages are asked about.
    versions.entries_.clear();
  }
  return versions;
}

void LastSynced::Write(TrsStorage& database) const {
  std::string bytes;
  for (const auto& [key, e] : entries_) {
    AddLengthField(bytes, e.template_section);
    AddLengthField(bytes, e.title);
    AddLengthField(bytes, e.text);
  }
  // WriteBuffer takes an int size; a larger value is refused before anything is written.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw Error(ErrorKind::kRefused,
                "The pages' last synchronised versions are too large for the page database");
  }
  database.SetRootSection("");
  database.WriteBuffer(ValuePath(), bytes.data(), static_cast<int>(bytes.size()));
  database.SetRootSection("");
}

std::optional<std::string> LastSynced::Find(std::string_view template_section,
                                            std::string_view title) const {
  const auto it = entries_.find(KeyOf(template_section, title));
  if (it == entries_.end()) return std::nullopt;
  return it->second.text;
}

void LastSynced::Remember(std::string_view template_section, std::string_view title,
                          std::string_view scrambled_text) {
  // A title mapping to an existing key replaces that entry, its stored spelling included.
  entries_.insert_or_assign(
      KeyOf(template_section, title),
      Entry{std::string(template_section), std::string(title), std::string(scrambled_text)});
}

std::vector<LastSynced::Version> LastSynced::Versions() const {
  std::vector<Version> versions;
  versions.reserve(entries_.size());
  for (const auto& [key, e] : entries_) versions.push_back({e.template_section, e.title, e.text});
  return versions;
}

void LastSynced::Forget(std::string_view template_section, std::string_view title) {
  entries_.erase(KeyOf(template_section, title));
}

}  // namespace dvel
