#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pages/PageCatalog.h"

namespace dvel {

// What the user typed into the search: words that must all be found in a page (its title or any
// value), and "template:" and "field:" terms that narrow where. A term in double quotes keeps its
// blanks ("field:\"Due date\""). Texts are UTF-16.
struct SearchQuery {
  std::vector<std::u16string> words;
  std::vector<std::u16string> templates;  // the template's name must hold one of them
  std::vector<std::u16string> fields;     // the words are looked for in these fields only

  bool Empty() const { return words.empty() && templates.empty() && fields.empty(); }
};

// Reads a query typed as UTF-8; bytes that are not UTF-8 become U+FFFD, which no page holds.
SearchQuery ParseSearchQuery(std::string_view utf8);

// A page found: where it is in the catalogue and the first field, in field order, that holds a
// word (0, the title, when only the title does or the query has no words).
struct SearchHit {
  std::size_t template_index = 0;
  std::size_t page_index = 0;
  std::int32_t field = 0;
};

// Finds pages of a catalogue as the user types. A word is found inside a text ignoring letter
// case and accents ("cafe" finds "Café", "insurance" finds "Reinsurance"), by the root order of
// the Unicode collation rather than the process's locale (whose POSIX form tells capitals from
// small letters) so that a query finds the same pages everywhere. Built once over a catalogue
// (the texts are prepared then); Find is called at every keystroke.
class PageSearch {
 public:
  explicit PageSearch(const std::vector<CatalogTemplate>& catalog);
  ~PageSearch();
  PageSearch(const PageSearch&) = delete;
  PageSearch& operator=(const PageSearch&) = delete;

  // The pages that match, in catalogue order. An empty query finds every page.
  std::vector<SearchHit> Find(const SearchQuery& query) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dvel
