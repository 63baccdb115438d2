#pragma once

#include <string>

namespace dvel {

class TrsStorage;

// The cursor view of one section (SectionFirst/Next/...).
class TrsSectionWrapper {
 public:
  explicit TrsSectionWrapper(TrsStorage& storage) : storage_(&storage) {}
  void SetSectionIndex(int index) { index_ = index; }
  int SectionIndex() const { return index_; }
  // "" / 0 when the index denotes no section.
  std::u16string GetName() const;
  int GetId() const;
  int GetParentId() const;
  std::u16string GetFullName() const;
  int GetLevel() const;

 private:
  TrsStorage* storage_;
  int index_ = -1;
};

}  // namespace dvel
