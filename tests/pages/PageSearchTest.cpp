/*
 * Tests parsing of search text and the search over a page catalog. ParseSearchQuery splits plain
 * words, quoted phrases, and template: and field: prefixes. The fixture stores four pages in Car
 * and Form and reads them with ReadCatalog. Find runs a PageSearch over that catalog and turns
 * each hit into Template/Title@field, where field is the template's field number.
 */
#include <gtest/gtest.h>

#include <unicode/unistr.h>

#include "pages/PageCatalog.h"
#include "pages/PageSearch.h"
#include "tests/pages/PageBookFixture.h"

namespace dvel {
namespace {

TEST(SearchQueryTest, SplitsWordsAndPrefixes) {
  // Prefixes match in any case, and quotes keep a phrase as one word.
  const SearchQuery q = ParseSearchQuery("  Car template:Notes FIELD:\"Due date\" \"two words\" ");
  EXPECT_EQ(q.words, (std::vector<std::u16string>{u"Car", u"two words"}));
  EXPECT_EQ(q.templates, std::vector<std::u16string>{u"Notes"});
  EXPECT_EQ(q.fields, std::vector<std::u16string>{u"Due date"});
  // A prefix with nothing after it adds no term, so the query is empty.
  EXPECT_TRUE(ParseSearchQuery(" template: ").Empty());
}

class PageSearchTest : public PageBookTest {
 protected:
  PageSearchTest() {
    // Car: title, Make (2), field 3. Form: title, check box, day, memo (3), text (4).
    PutPage("Car.sho", "Golf", "Golf|VW|Caf\xE9|");
    PutPage("Car.sho", "Clio", "Clio|Renault|~|");
    PutPage("Form.sho", "Policy", "Policy|1|03|Home\r\nReinsurance due|VW|");
    PutPage("Form.sho", "Caf\xE9 list", "Caf\xE9 list|0|04|~|~|");
    catalog = ReadCatalog(database, dir.path(), kDefaultScrambleKey);
  }
  // "Template/Title@field" of each hit.
  std::vector<std::string> Find(const std::string& query) {
    PageSearch search(catalog);
    std::vector<std::string> found;
    for (const SearchHit& hit : search.Find(ParseSearchQuery(query))) {
      const CatalogTemplate& t = catalog[hit.template_index];
      // The catalog keeps titles as UTF-16, so they are narrowed to UTF-8 before comparing.
      found.push_back(t.name + "/" + NarrowToUtf8(t.pages[hit.page_index].title) + "@" +
                      std::to_string(hit.field));
    }
    return found;
  }
  std::vector<CatalogTemplate> catalog;
};

TEST_F(PageSearchTest, FindsWordsIgnoringCaseAndAccentsInAnyFieldNarrowedByPrefixes) {
  using V = std::vector<std::string>;
  const struct {
    const char* query;
    V found;
  } cases[] = {
      {"golf", {"Car/Golf@0"}},
      {"GOLF", {"Car/Golf@0"}},
      {"cafe", {"Car/Golf@3", "Form/Caf\xC3\xA9 list@0"}},
      {"CAF\xC3\x89", {"Car/Golf@3", "Form/Caf\xC3\xA9 list@0"}},
      {"insurance", {"Form/Policy@3"}},  // inside a word, on a memo's second line
      {"vw", {"Car/Golf@2", "Form/Policy@4"}},
      {"vw template:car", {"Car/Golf@2"}},
      {"vw field:make", {"Car/Golf@2"}},
      {"vw field:memo", {}},
      {"home VW", {"Form/Policy@3"}},  // every word, each in its own field
      {"home golf", {}},
      {"template:FORM", {"Form/Caf\xC3\xA9 list@0", "Form/Policy@0"}},
      {"", {"Car/Clio@0", "Car/Golf@0", "Form/Caf\xC3\xA9 list@0", "Form/Policy@0"}},
      {"e\nR", {}},  // a word never runs from one field into the next
  };
  // An empty query lists every page once, by its title field, ordered by template and then by
  // title.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(Find(c.query), c.found);
  }
}

}  // namespace
}  // namespace dvel
