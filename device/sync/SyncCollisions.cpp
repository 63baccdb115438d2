// Handheld records whose titles name one desktop page. The desktop finds a page by its title
// mapped to a section name ("/" and "\" become "_") and compares section names as its store does
// (without regard to case, "Straße" as "Strasse"), while the handheld tells its records apart by
// id: "Car", "car" and "Car/Van", "Car_Van" are two records each but one page each. The run keeps
// them apart: one record keeps the page, each other one gets a page of its own under a title no
// other page or record has ("car (2)"), which is sent to the handheld too. Until the handheld
// shows the new title, the synchronisation state remembers it (RenamedRecord), so that every run
// finds the record's page, and a deletion on either side removes that record only.

#include <map>
#include <set>
#include <unordered_map>

#include "device/link/SyncRules.h"
#include "device/sync/SyncEngine.h"
#include "device/sync/SyncSummary.h"
#include "pages/PageRecord.h"
#include "pages/PageSection.h"
#include "pages/PagesFolder.h"
#include "pages/TemplateFile.h"
#include "platform/AtomicFile.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

// The title a page gets when no template says otherwise.
constexpr std::size_t kDefaultTitleLimit = 49;

struct NameLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    return CompareNames(a, b) < 0;
  }
};

std::u16string SectionKey(const std::string& title) {
  return NarrowToWide(MapSectionName(title));
}

// "stem (n)", the stem shortened so that the whole fits `limit` bytes.
std::string NumberedTitle(const std::string& stem, int n, std::size_t limit) {
  const std::string suffix = " (" + std::to_string(n) + ")";
  const std::size_t room = limit > suffix.size() ? limit - suffix.size() : 1;
  return stem.substr(0, room) + suffix;
}

// The record text with `title` as its first value (the title field's).
std::string Retitled(const std::string& text, const std::string& title) {
  const std::size_t bar = text.find('|');
  return bar == std::string::npos ? title + "|" : title + text.substr(bar);
}

}  // namespace

const std::string& SyncEngine::DesktopTitle(std::size_t index) const {
  const std::optional<std::string>& renamed = desktop_title_[index];
  return renamed ? *renamed : records_[index].title;
}

std::string SyncEngine::DesktopText(std::size_t index) const {
  const HandheldRecordLine& record = records_[index];
  return desktop_title_[index] ? Retitled(record.text, *desktop_title_[index]) : record.text;
}

void SyncEngine::ApplyStoredRenames(const std::vector<RenamedRecord>& stored) {
  desktop_title_.assign(records_.size(), std::nullopt);
  fresh_rename_.assign(records_.size(), false);
  page_present_.assign(records_.size(), false);
  renamed_.clear();
  // A rename is in force while the handheld shows the record under its old title; once it shows
  // the new one, or the record is gone or renamed on the handheld, the record goes by its own.
  for (const RenamedRecord& r : stored) {
    const auto it = record_by_id_.find(r.id);
    if (it == record_by_id_.end()) continue;
    const HandheldRecordLine& record = records_[it->second];
    if (record.template_section != r.template_section ||
        !SameName(SectionKey(record.title), SectionKey(r.handheld_title)) ||
        desktop_title_[it->second]) {
      continue;
    }
    desktop_title_[it->second] = r.desktop_title;
    renamed_.push_back(r);
  }
}

void SyncEngine::SeparateCollidingRecords() {
  // The records by the page they go to: an existing page by its section, a new one by its name.
  std::unordered_map<int, std::vector<std::size_t>> by_page;
  std::vector<int> page_order;
  std::map<std::pair<std::string, std::u16string>, std::vector<std::size_t>,
           decltype([](const auto& a, const auto& b) {
             if (a.first != b.first) return a.first < b.first;
             return CompareNames(a.second, b.second) < 0;
           })>
      by_name;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const HandheldRecordLine& r = records_[i];
    if (DesktopIgnoresRecord(r) || skipped_[i]) continue;  // copies the recovery removes
    if (const std::optional<int> page = FindPage(r.template_section, DesktopTitle(i))) {
      page_present_[i] = true;
      auto& records = by_page[*page];
      if (records.empty()) page_order.push_back(*page);
      records.push_back(i);
    } else {
      by_name[{r.template_section, SectionKey(DesktopTitle(i))}].push_back(i);
    }
  }

  // Titles taken in a template: by its records (their own and their pages') and by this run.
  std::map<std::string, std::set<std::u16string, NameLess>> taken;
  const auto free_title = [&](const std::string& tmpl, const std::string& stem) {
    auto [it, made] = taken.try_emplace(tmpl);
    if (made) {
      for (std::size_t i = 0; i < records_.size(); ++i) {
        const HandheldRecordLine& r = records_[i];
        if (r.template_section != tmpl || DesktopIgnoresRecord(r)) continue;
        it->second.insert(SectionKey(r.title));
        it->second.insert(SectionKey(DesktopTitle(i)));
      }
    }
    const std::size_t limit = TitleLimit(tmpl);
    for (int n = 2;; ++n) {
      std::string title = NumberedTitle(stem, n, limit);
      if (it->second.insert(SectionKey(title)).second && !FindPage(tmpl, title)) return title;
    }
  };
  // One record keeps the page: the one renamed to it, else the one whose title is the page's
  // exactly, else one synchronised before, else the first listed. The others get titles of their
  // own.
  const auto keep_apart = [&](const std::vector<std::size_t>& records, bool page) {
    std::string key;
    if (page && FindPage(records_[records.front()].template_section, DesktopTitle(records.front())))
      key = database_.ReadText("Key", "");
    const auto first = [&](auto&& good) -> std::optional<std::size_t> {
      for (const std::size_t i : records)
        if (good(i)) return i;
      return std::nullopt;
    };
    std::optional<std::size_t> owner =
        first([&](std::size_t i) { return desktop_title_[i].has_value(); });
    if (!owner) {
      owner = first([&](std::size_t i) { return records_[i].title == key && records_[i].synced; });
    }
    if (!owner) owner = first([&](std::size_t i) { return records_[i].title == key; });
    if (!owner) owner = first([&](std::size_t i) { return records_[i].synced; });
    if (!owner) owner = records.front();
    for (const std::size_t i : records) {
      if (i == *owner) continue;
      const HandheldRecordLine& r = records_[i];
      const std::string title = free_title(r.template_section, r.title);
      desktop_title_[i] = title;
      fresh_rename_[i] = true;
      page_present_[i] = false;
      std::erase_if(renamed_, [&](const RenamedRecord& old) { return old.id == r.id; });
      renamed_.push_back({r.template_section, r.id, r.title, title});
    }
  };
  for (const int page : page_order) {
    if (by_page[page].size() > 1) keep_apart(by_page[page], true);
  }
  for (const auto& [name, records] : by_name) {
    if (records.size() > 1) keep_apart(records, false);
  }
}

// The length of the template's title field, as its file says; without a file that says it, the
// length every template has.
std::size_t SyncEngine::TitleLimit(const std::string& template_section) {
  if (const auto it = title_limits_.find(template_section); it != title_limits_.end())
    return it->second;
  std::size_t limit = kDefaultTitleLimit;
  const std::string stem = TemplateNameOf(template_section);
  for (const char* extension : {".sho", ".hid"}) {
    try {
      const std::string data =
          ReadWholeFile(PagesFile(data_dir_, stem + extension), kMaxTemplateFileSize);
      PageTemplate page;
      ParseTemplateFile(data, stem + extension, key_, page);
      if (!page.Fields.empty() && page.Fields[0].MaxLength > 0)
        limit = static_cast<std::size_t>(page.Fields[0].MaxLength);
      break;
    } catch (const std::exception&) {
      // Not there, or not a template: the other file, or the default.
    }
  }
  limit = std::min(limit, kMaxDesktopSectionName);
  title_limits_[template_section] = limit;
  return limit;
}

void SyncEngine::QueueRename(std::size_t index) {
  const HandheldRecordLine& record = records_[index];
  if (renames_queued_.contains(record.id)) return;
  const std::string& title = DesktopTitle(index);
  OpenPageSection(database_, record.template_section, title);
  std::string plain = database_.ReadText("Data", "");
  UnscrambleText(plain, key_);
  const UpdateLine update{SyncAction::kUpdatePocketPC, record.id, plain, record.template_section,
                          title};
  if (!UpdateLineProblem(update).empty()) {
    AddLines({NotSentSummaryLine(title)});
    return;
  }
  queue_.push_back({record.template_section, title, FormatUpdateLine(update)});
  renames_queued_.insert(record.id);
  AddLines({RenamedSummaryLine(title)});
}

}  // namespace dvel
