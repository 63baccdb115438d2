#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dvel {

class TrsStorage;

// The key of the "<Sync>" section (SyncQueue.h) that holds, for each page, the record text both
// sides last agreed on: what a run wrote to the desktop and gave the handheld, or found the same
// on both. A page changed on both sides since is merged field by field against it (FieldMerge.h).
// One value for all pages, so that it costs the page database one key whatever their number: for
// each page its template section, title and record text (scrambled, as the page's "Data"), each
// written as a length field (LengthFields.h). Written into the tree with the run's other changes,
// so the run's one save holds all or none of it.
inline constexpr std::string_view kLastSyncedKey = "LastSynced";

class LastSynced {
 public:
  // The versions the database holds. A value that cannot be read counts as none: the pages are
  // then asked about as before a version was kept, and the next save writes a sound value.
  static LastSynced Read(TrsStorage& database);
  // Replaces the value; the current root is left at the top level.
  void Write(TrsStorage& database) const;

  // The scrambled record text of the page of `title` (found as the page database finds it:
  // the title mapped to a section name, compared without regard to case).
  std::optional<std::string> Find(std::string_view template_section, std::string_view title) const;
  void Remember(std::string_view template_section, std::string_view title,
                std::string_view scrambled_text);
  void Forget(std::string_view template_section, std::string_view title);
  // Drops every version whose page `has_page` (template section, title) denies.
  template <typename HasPage>
  void KeepOnly(HasPage has_page) {
    std::erase_if(entries_, [&](const auto& e) {
      return !has_page(e.second.template_section, e.second.title);
    });
  }
  std::size_t size() const { return entries_.size(); }
  // Every version as (template section, title, scrambled text), in the value's order.
  struct Version {
    std::string template_section;
    std::string title;
    std::string text;
    friend bool operator==(const Version&, const Version&) = default;
    friend auto operator<=>(const Version&, const Version&) = default;
  };
  std::vector<Version> Versions() const;

 private:
  struct Key {
    std::u16string template_section;
    std::u16string section;
  };
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const;
  };
  struct Entry {
    std::string template_section;
    std::string title;
    std::string text;
  };
  static Key KeyOf(std::string_view template_section, std::string_view title);

  std::map<Key, Entry, KeyLess> entries_;
};

}  // namespace dvel
