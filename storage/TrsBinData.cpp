#include "storage/TrsBinData.h"

#include <string_view>

#include "storage/TrsStorage.h"

namespace dvel {
namespace {

class StorageBinSource : public BinSource {
 public:
  explicit StorageBinSource(const TrsStorage& s) : s_(s) {}
  int SectionCount() const override { return s_.SectionItemCount(); }
  const TrsSectionItem& Section(int i) const override { return *s_.GetSectionItem(i); }
  int KeyCount() const override { return s_.KeyItemCount(); }
  const TrsKeyItem& Key(int i) const override { return s_.GetKeyItem(i); }

 private:
  const TrsStorage& s_;
};

}  // namespace

void TrsBinData::InternalLoad() {
  loadedMagic_.clear();
  TrsStreamData::InternalLoad();
}

void TrsBinData::LoadFromStream(TrsMemoryStream& stream) {
  TrsStorage* storage = GetStorage();
  if (storage == nullptr) return;
  const std::string_view bytes = std::string_view(stream.Data()).substr(stream.Position());
  BinContent content = DecodeBinData(bytes, GetFileName(), [this](int done, int total) {
    ProgressTotal = total;
    ProgressDone = done;
    DoProgress();
  });
  stream.Seek(stream.Size());
  storage->LoadArrays(std::move(content.Sections), std::move(content.Keys), content.InOrder);
  loadedMagic_ = std::move(content.Magic);
}

void TrsBinData::SaveToStream(TrsMemoryStream& stream) {
  const TrsStorage* storage = GetStorage();
  if (storage == nullptr) return;
  stream.Assign(EncodeBinData(StorageBinSource(*storage), Unicode(), GetFileName(),
                              [this](int done, int total) {
                                ProgressTotal = total;
                                ProgressDone = done;
                                DoProgress();
                              }));
  stream.Seek(stream.Size());
}

}  // namespace dvel
