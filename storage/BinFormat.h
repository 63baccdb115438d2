#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.h"
#include "storage/TrsTree.h"
#include "storage/TrsTypes.h"

// The binary storage file, as pure functions over bytes: no file access and no storage object,
// so that every check can be tested on its own.
//
// Layout (little-endian, no filler, no checksum, no end marker):
//   magic[4] ("RS02" narrow texts, "RS03" UTF-16LE texts, "RS01" the older narrow variant with
//   16-bit string and buffer lengths), uint16 section count, uint16 key count,
//   section records {uint16 id, uint16 parent id, uint8 name bytes, name},
//   key records {uint16 section id, uint8 name bytes, name, uint16 type, payload by type}.

namespace dvel {

// The most sections, and the most keys, a file holds.
constexpr int kBinMaxCount = 65535;

enum class BinVariant {
  kRs02,     // narrow texts, 32-bit string lengths
  kRs03,     // UTF-16LE texts, 32-bit string lengths
  kOlder16,  // narrow texts, 16-bit string and buffer lengths; read only
};

// A file that does not hold what its header announces. The message names the file, what was
// wrong and the byte offset where it was found.
class BinFormatError : public FileError {
 public:
  BinFormatError(const std::filesystem::path& file, std::size_t offset, const std::string& what);
  std::size_t offset() const { return offset_; }

 private:
  std::size_t offset_;
};

// A tree the format cannot hold (too many entries, a name too long for its length byte, text
// that has no narrow form). Thrown before any byte is written: a refused value, the file as it
// was.
class BinLimitError : public FileError {
 public:
  BinLimitError(const std::filesystem::path& file, const std::string& detail)
      : FileError(ErrorKind::kRefused, file, detail) {}
};

struct BinContent {
  BinVariant Variant = BinVariant::kRs02;
  std::string Magic;                     // the four magic bytes as read
  std::vector<TrsSectionItem> Sections;  // file order
  std::vector<TrsKeyItem> Keys;          // file order
  int MaxSectionId = 0;                  // what the storage's id counter continues from
  bool InOrder = true;  // the file order is the storage's order (TrsStorage::LoadArrays)
};

// The same content as the store keeps it: entries in file order over the file's own bytes.
struct BinTree {
  BinVariant Variant = BinVariant::kRs02;
  std::string Magic;
  TrsTree Tree;  // file order; not yet sorted, capacities and id counter unset (TrsTree::Replace)
  int MaxSectionId = 0;
  bool InOrder = true;
};

// Progress of a decode or encode: called once with done 0 as soon as the total is known, then
// after every record with the records done so far.
using BinProgress = std::function<void(int done, int total)>;

// Decodes a whole file. The magic must be one of the three whole; every record must lie within
// the bytes, and the file must end right after the last key record. Section ids are 1 and up and
// unique; a parent must come before its children and have a smaller id; a key's section must
// exist; no two sections of one parent, nor two keys of one section, have names that compare
// equal (CompareNames). `file` is only used in messages. Empty bytes are refused (the caller
// treats an empty file as an empty tree). The tree keeps `bytes` and refers into them.
BinTree DecodeBinTree(std::string bytes, const std::filesystem::path& file,
                      const BinProgress& progress = {});
// The same with owned entries.
BinContent DecodeBinData(std::string_view bytes, const std::filesystem::path& file,
                         const BinProgress& progress = {});

// Owned entries as a tree to encode, in the order given.
class VectorBinSource {
 public:
  VectorBinSource(const std::vector<TrsSectionItem>& sections,
                  const std::vector<TrsKeyItem>& keys) {
    tree_.Replace(sections, keys, true);
  }
  const TrsTree& Tree() const { return tree_; }

 private:
  TrsTree tree_;
};

// Encodes the tree as RS03 when `unicode` is set, else RS02, records in the tree's order.
// When a section id exceeds 65535 all ids are renumbered in the file (keeping their order, so
// the arrays stay sorted and every parent keeps a smaller id than its children); the tree is
// not changed. Throws BinLimitError naming `file` for what the format cannot hold.
std::string EncodeBinData(const TrsTree& tree, bool unicode, const std::filesystem::path& file,
                          const BinProgress& progress = {});
inline std::string EncodeBinData(const VectorBinSource& source, bool unicode,
                                 const std::filesystem::path& file,
                                 const BinProgress& progress = {}) {
  return EncodeBinData(source.Tree(), unicode, file, progress);
}

}  // namespace dvel
