#include "pages/PageSearch.h"

#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>

#include "storage/rsUtils.h"

namespace dvel {

namespace {

// Between the fields of a page's text: a character with a weight of its own, so that no match
// runs from one field into the next.
constexpr char16_t kFieldBreak = u'\n';

std::u16string ToUtf16(const icu::UnicodeString& s) {
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

icu::UnicodeString Ustr(const std::u16string& s) {
  return icu::UnicodeString(s.data(), static_cast<std::int32_t>(s.size()));
}

// The primary weights of a text in order, ignorables left out: two texts are equal at primary
// strength when these are. Long primaries come as two halves, and both are kept.
std::vector<std::uint16_t> PrimaryKeys(const icu::RuleBasedCollator& collator,
                                       const icu::UnicodeString& text) {
  std::vector<std::uint16_t> keys;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::CollationElementIterator> it(collator.createCollationElementIterator(text));
  if (!it) return keys;
  for (std::int32_t order = it->next(status);
       order != icu::CollationElementIterator::NULLORDER && U_SUCCESS(status);
       order = it->next(status)) {
    const auto primary =
        static_cast<std::uint16_t>(icu::CollationElementIterator::primaryOrder(order));
    if (primary != 0) keys.push_back(primary);
  }
  return keys;
}

// Between the fields of a page's keys: no letter has this weight.
constexpr std::uint16_t kFieldBreakKey = 0xFFFF;

}  // namespace

SearchQuery ParseSearchQuery(std::string_view utf8) {
  SearchQuery query;
  const std::u16string text = ToUtf16(icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size()))));
  std::size_t i = 0;
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u00A0'; };
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    if (i >= text.size()) break;
    std::u16string term;
    bool quoted = false;
    while (i < text.size() && (quoted || !blank(text[i]))) {
      if (text[i] == u'"') {
        quoted = !quoted;
      } else {
        term += text[i];
      }
      ++i;
    }
    auto prefixed = [&term](std::u16string_view prefix) {
      if (term.size() < prefix.size()) return false;
      for (std::size_t k = 0; k < prefix.size(); ++k)
        if ((term[k] >= u'A' && term[k] <= u'Z' ? term[k] + 32 : term[k]) != prefix[k])
          return false;
      return true;
    };
    if (prefixed(u"template:")) {
      if (term.size() > 9) query.templates.push_back(term.substr(9));
    } else if (prefixed(u"field:")) {
      if (term.size() > 6) query.fields.push_back(term.substr(6));
    } else if (!term.empty()) {
      query.words.push_back(std::move(term));
    }
  }
  return query;
}

struct PageSearch::Impl {
  struct Page {
    std::size_t template_index;
    std::size_t page_index;
    icu::UnicodeString text;           // the fields' texts joined by kFieldBreak
    std::vector<std::int32_t> starts;  // where each field's text starts in `text`
    std::vector<std::int32_t> fields;  // the field index of each
    // The primary keys of `text`: a word whose keys are not among them cannot be in it, which
    // is told much faster than a search of the text (no Windows-1252 character forms a
    // contraction with its neighbours, so a page's keys are those of its characters in a row).
    std::vector<std::uint16_t> keys;
  };
  struct Template {
    icu::UnicodeString name;
    std::vector<icu::UnicodeString> field_names;  // by field index
  };

  std::unique_ptr<icu::RuleBasedCollator> collator;
  std::vector<Template> templates;
  std::vector<Page> pages;

  // Whether `pattern` is found in `text`.
  bool Holds(const icu::UnicodeString& text, const icu::UnicodeString& pattern) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::StringSearch search(pattern, text, collator.get(), nullptr, status);
    return U_SUCCESS(status) && search.first(status) != USEARCH_DONE && U_SUCCESS(status);
  }
};

PageSearch::PageSearch(const std::vector<CatalogTemplate>& catalog)
    : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || dynamic_cast<icu::RuleBasedCollator*>(collator.get()) == nullptr)
    throw std::runtime_error("the search cannot compare texts (no collator)");
  impl_->collator.reset(static_cast<icu::RuleBasedCollator*>(collator.release()));
  // Primary strength: letters count, their case and accents do not.
  impl_->collator->setStrength(icu::Collator::PRIMARY);
  // The keys of every character a page can hold.
  std::array<std::vector<std::uint16_t>, 256> byte_keys;
  for (int b = 1; b < 256; ++b)
    byte_keys[static_cast<std::size_t>(b)] =
        PrimaryKeys(*impl_->collator, Ustr(NarrowToWide(std::string(1, static_cast<char>(b)))));

  for (std::size_t t = 0; t < catalog.size(); ++t) {
    const CatalogTemplate& tpl = catalog[t];
    Impl::Template prepared;
    prepared.name = Ustr(NarrowToWide(tpl.name));
    for (const std::string& name : FieldNames(tpl.layout))
      prepared.field_names.push_back(Ustr(NarrowToWide(name)));
    impl_->templates.push_back(std::move(prepared));
    const std::vector<TemplateField>& fields = tpl.layout.Fields;
    for (std::size_t p = 0; p < tpl.pages.size(); ++p) {
      const CatalogPage& page = tpl.pages[p];
      Impl::Page prepared_page{t, p, {}, {}, {}, {}};
      std::u16string text;
      for (std::size_t i = 0; i < fields.size() && i < page.values.size(); ++i) {
        if (!fields[i].IsValueBearing()) continue;
        const std::string& value = i == 0 ? page.title : page.values[i];
        if (value.empty()) continue;
        if (!text.empty()) {
          text += kFieldBreak;
          prepared_page.keys.push_back(kFieldBreakKey);
        }
        for (const char c : value) {
          const auto& keys = byte_keys[static_cast<unsigned char>(c)];
          prepared_page.keys.insert(prepared_page.keys.end(), keys.begin(), keys.end());
        }
        prepared_page.starts.push_back(static_cast<std::int32_t>(text.size()));
        prepared_page.fields.push_back(static_cast<std::int32_t>(i));
        text += NarrowToWide(value);
      }
      prepared_page.text = Ustr(text);
      impl_->pages.push_back(std::move(prepared_page));
    }
  }
}

PageSearch::~PageSearch() = default;

std::vector<SearchHit> PageSearch::Find(const SearchQuery& query) const {
  const Impl& impl = *impl_;
  std::vector<icu::UnicodeString> words;
  for (const std::u16string& w : query.words) words.push_back(Ustr(w));
  std::vector<icu::UnicodeString> wanted_templates, wanted_fields;
  for (const std::u16string& w : query.templates) wanted_templates.push_back(Ustr(w));
  for (const std::u16string& w : query.fields) wanted_fields.push_back(Ustr(w));

  // Which templates and which of their fields take part.
  std::vector<bool> template_ok(impl.templates.size(), true);
  std::vector<std::vector<bool>> field_ok(impl.templates.size());
  for (std::size_t t = 0; t < impl.templates.size(); ++t) {
    const Impl::Template& tpl = impl.templates[t];
    if (!wanted_templates.empty()) {
      bool any = false;
      for (const icu::UnicodeString& w : wanted_templates) any = any || impl.Holds(tpl.name, w);
      template_ok[t] = any;
    }
    field_ok[t].assign(tpl.field_names.size(), wanted_fields.empty());
    for (std::size_t i = 0; i < tpl.field_names.size() && !wanted_fields.empty(); ++i) {
      if (tpl.field_names[i].isEmpty()) continue;
      for (const icu::UnicodeString& w : wanted_fields)
        if (impl.Holds(tpl.field_names[i], w)) field_ok[t][i] = true;
    }
  }

  // One searcher per word, moved from page to page.
  UErrorCode status = U_ZERO_ERROR;
  std::vector<std::unique_ptr<icu::StringSearch>> searches;
  const icu::UnicodeString placeholder(u' ');
  for (const icu::UnicodeString& w : words) {
    searches.push_back(
        std::make_unique<icu::StringSearch>(w, placeholder, impl.collator.get(), nullptr, status));
    if (U_FAILURE(status)) return {};
  }

  using KeySearcher =
      std::boyer_moore_horspool_searcher<std::vector<std::uint16_t>::const_iterator>;
  std::vector<std::vector<std::uint16_t>> word_keys;
  std::vector<KeySearcher> key_searchers;
  for (const icu::UnicodeString& w : words) {
    word_keys.push_back(PrimaryKeys(*impl.collator, w));
    key_searchers.emplace_back(word_keys.back().begin(), word_keys.back().end());
  }

  std::vector<SearchHit> hits;
  for (const Impl::Page& page : impl.pages) {
    if (!template_ok[page.template_index]) continue;
    const std::vector<bool>& allowed = field_ok[page.template_index];
    if (words.empty()) {
      if (wanted_fields.empty()) hits.push_back({page.template_index, page.page_index, 0});
      continue;
    }
    if (page.text.isEmpty()) continue;
    bool candidate = true;
    for (std::size_t w = 0; w < words.size() && candidate; ++w)
      candidate = word_keys[w].empty() || std::search(page.keys.begin(), page.keys.end(),
                                                      key_searchers[w]) != page.keys.end();
    if (!candidate) continue;
    std::int32_t first_field = -1;
    bool all = true;
    for (const auto& search : searches) {
      status = U_ZERO_ERROR;
      search->setText(page.text, status);
      std::int32_t found = -1;
      for (std::int32_t at = search->first(status); at != USEARCH_DONE && U_SUCCESS(status);
           at = search->next(status)) {
        // The field that holds the match: the last one starting at or before it.
        std::size_t k = 0;
        while (k + 1 < page.starts.size() && page.starts[k + 1] <= at) ++k;
        const auto field = static_cast<std::size_t>(page.fields[k]);
        if (field < allowed.size() && allowed[field]) {
          found = page.fields[k];
          break;
        }
      }
      if (found < 0) {
        all = false;
        break;
      }
      if (first_field < 0 || found < first_field) first_field = found;
    }
    if (all) hits.push_back({page.template_index, page.page_index, first_field});
  }
  return hits;
}

}  // namespace dvel
