#pragma once

#include <cstdint>
#include <string>

#include "storage/BinFormat.h"
#include "storage/TrsStreamData.h"

namespace dvel {

// The largest binary storage file read or written. Counts and ids are 16-bit and lengths 32-bit,
// and the whole file passes through memory at once, as it always has through a stream of 32-bit
// positions; a larger file is refused before it is read (a device or a disk image named by
// mistake), and a tree that would make one is not saved.
inline constexpr std::uint64_t kMaxBinFileSize = 0x7FFFFFFF;

// The binary file back-end: the whole tree in one file, "RS02" (narrow texts) or, with Unicode
// set, "RS03" (UTF-16 texts); reads both and the older 16-bit variant. Default extension ".bin".
//
// Loading decodes the whole file before the storage sees any of it, so a broken file (a
// BinFormatError naming it and the offset) leaves the storage empty. Saving formats everything
// first (a BinLimitError for what the format cannot hold) and then replaces the file atomically.
class TrsBinData : public TrsStreamData {
 public:
  TrsBinData() : TrsStreamData(".bin", kMaxBinFileSize) {}

  // The magic of the file the last load read ("RS02", "RS03" or the older variant's); empty
  // before any load and after loading a missing or empty file.
  const std::string& LoadedMagic() const { return loadedMagic_; }

 protected:
  void InternalLoad() override;
  void LoadFromStream(TrsMemoryStream& stream) override;
  void SaveToStream(TrsMemoryStream& stream) override;

 private:
  std::string loadedMagic_;
};

}  // namespace dvel
