#include "storage/TrsBinData.h"

#include <algorithm>
#include <string>

#include "storage/TrsStorage.h"

namespace dvel {

void TrsBinData::InternalLoad() {
  loadedMagic_.clear();
  TrsStreamData::InternalLoad();
}

void TrsBinData::LoadFromStream(TrsMemoryStream& stream) {
  TrsStorage* storage = GetStorage();
  if (storage == nullptr) return;
  // The tree keeps the file's bytes: its texts and buffers are read from them when asked for.
  const std::size_t start = stream.Position();
  std::string bytes = stream.Take();
  if (start > 0) bytes.erase(0, std::min(start, bytes.size()));
  // Told of every record only when somebody listens: a call per record is a tenth of a load.
  BinProgress progress;
  if (OnProgress) {
    progress = [this](int done, int total) {
      ProgressTotal = total;
      ProgressDone = done;
      DoProgress();
    };
  }
  BinTree content = DecodeBinTree(std::move(bytes), GetFileName(), progress);
  storage->LoadTree(std::move(content.Tree), content.InOrder);
  loadedMagic_ = std::move(content.Magic);
}

void TrsBinData::SaveToStream(TrsMemoryStream& stream) {
  const TrsStorage* storage = GetStorage();
  if (storage == nullptr) return;
  stream.Assign(
      EncodeBinData(storage->Tree(), Unicode(), GetFileName(), [this](int done, int total) {
        ProgressTotal = total;
        ProgressDone = done;
        DoProgress();
      }));
  stream.Seek(stream.Size());
}

}  // namespace dvel
