#include "pages/PageTemplate.h"

#include <algorithm>

namespace dvel {

std::int32_t ComputePageHeight(const std::vector<TemplateField>& fields) {
  std::int64_t height = 0;
  for (const TemplateField& f : fields)
    height = std::max<std::int64_t>(height, std::int64_t{f.Top} + f.Height);
  return static_cast<std::int32_t>(std::min<std::int64_t>(height + 4, INT32_MAX));
}

std::vector<std::int32_t> ListRowStarts(const PageTemplate& page) {
  std::vector<std::int32_t> rows;
  const std::int64_t stride = page.ListStride();
  if (stride <= 0) return rows;
  // Rows reach only fields that exist, so a broken header cannot make a huge list.
  const std::int64_t end =
      std::min<std::int64_t>(page.ListEnd(), static_cast<std::int64_t>(page.Fields.size()));
  std::int64_t first = page.ListFirst();
  // Rows lying wholly before field 0 hold no field; skip them without walking them one by one.
  if (first + stride <= 0) first += ((-first) / stride) * stride;
  while (first + stride <= 0) first += stride;
  for (; first < end; first += stride) rows.push_back(static_cast<std::int32_t>(first));
  return rows;
}

std::int32_t ListRowOf(const PageTemplate& page, std::int32_t index) {
  for (std::int32_t first : ListRowStarts(page))
    if (index >= first &&
        static_cast<std::int64_t>(index) < std::int64_t{first} + page.ListStride())
      return first;
  return -1;
}

}  // namespace dvel
